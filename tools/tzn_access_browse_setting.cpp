/*
 * Lets the user choose between the default browse URL and one of their own for the device with the
 * given MAC address. The constructor loads the stored URL from the model's label settings and sets
 * the options from it; the option slots keep the buttons and the edit in step through
 * SelectOption. OK checks the choice and writes it back through the model, while Cancel closes
 * without storing. An empty stored URL stands for the default in both directions.
 */
#include "tzn_access_browse_setting.h"

#include "model_info.h"
#include "tzn_device_records.h"
#include "tzn_standard_c_lib.h"

#include <QMessageBox>
#include <QSignalBlocker>

namespace {
// What the edit shows while the default is chosen.
const QString kDefaultUrlText = QStringLiteral("http://<IP_ADDR>/");
} // namespace

CTZNAccessBrowseSetting::CTZNAccessBrowseSetting(QWidget *parent, CModelInfo *modelInfo, const QByteArray &mac,
                                                 const QString &ipAddr)
    : QDialog(parent)
    , m_modelInfo(modelInfo)
    , m_macAddr(mac)
    , m_ipAddr(ipAddr)
{
    ui.setupUi(this);
    QPalette white = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        white.setColor(group, QPalette::Base, Qt::white);
        white.setColor(group, QPalette::Window, Qt::white);
    }
    setPalette(white);
    setAutoFillBackground(true);

    setWindowTitle(getDispString(0));
    // Closing deletes the dialog, so it has to be created with new and its pointer must not be
    // used after it has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    ui.radioButton_Default->setText(getDispString(1));
    ui.radioButton_AnyURL->setText(getDispString(2));
    ui.label->setText(getDispString(3));

    // Without a model the label keeps its initial state, and the dialog still opens.
    StModelLabelInfo label;
    if (m_modelInfo)
        m_modelInfo->GetModelLabelInfo(m_macAddr, label);
    const QString stored = label.GetAccessBrowseUrl();
    // This runs before the signals are connected, so the initial choice reaches no slot.
    SelectOption(stored.isEmpty());
    ui.lineEdit_AnyURL->setText(stored.isEmpty() ? kDefaultUrlText : stored);

    connect(ui.settingOK, &QPushButton::clicked, this, &CTZNAccessBrowseSetting::onSettingOkSlot);
    connect(ui.settingCancel, &QPushButton::clicked, this, &CTZNAccessBrowseSetting::onSettingCancelSlot);
    connect(ui.radioButton_Default, &QRadioButton::toggled, this, &CTZNAccessBrowseSetting::onSelectDefaultUrl);
    connect(ui.radioButton_AnyURL, &QRadioButton::toggled, this, &CTZNAccessBrowseSetting::onSelectAnyUrl);
}

CTZNAccessBrowseSetting::~CTZNAccessBrowseSetting() = default;

QString CTZNAccessBrowseSetting::getDispString(int number) const
{
    switch (number) {
    case 0:
        return tr("アクセス先URLの設定 - [%1]").arg(ConvertMacAddressToString(m_macAddr));
    case 1:
        return tr("デフォルトのURL (http://<IP_ADDR>/)");
    case 2:
        return tr("任意のURL");
    case 3:
        return tr("※ Quorvaneで取得したIPアドレスを使用するには、文字列<IP_ADDR>を指定してください。");
    default:
        OutputDebugLog(QStringLiteral("[%1]No Regist String : %2")
                           .arg(QLatin1String("CTZNAccessBrowseSetting::getDispString"))
                           .arg(number));
        return QString();
    }
}

void CTZNAccessBrowseSetting::SelectOption(bool useDefault)
{
    // A click turns the other option off first: whichever signal comes, the
    // option it names is the one that ends up checked.
    const QSignalBlocker blockDefault(ui.radioButton_Default);
    const QSignalBlocker blockAny(ui.radioButton_AnyURL);
    ui.radioButton_Default->setChecked(useDefault);
    ui.radioButton_AnyURL->setChecked(!useDefault);
    ui.lineEdit_AnyURL->setEnabled(!useDefault);
}

// The checked argument is ignored: being toggled either way selects the option the slot is named
// for.
void CTZNAccessBrowseSetting::onSelectDefaultUrl(bool)
{
    SelectOption(true);
}

void CTZNAccessBrowseSetting::onSelectAnyUrl(bool)
{
    SelectOption(false);
}

void CTZNAccessBrowseSetting::onSettingOkSlot()
{
    // The default is passed on as an empty text, never as the placeholder shown in the edit, so
    // the next opening selects the default again.
    const QString url = ui.radioButton_Default->isChecked() ? QString() : ui.lineEdit_AnyURL->text();
    // The desktop opens this address later: only a web page may be stored,
    // never a local program or a script.
    if (!CModelInfo::IsAcceptableBrowseUrl(url)) {
        QMessageBox::warning(this, windowTitle(),
                             tr("URLは「http://」または「https://」で始まる%1文字以内で入力してください。"
                                "ホスト名には<IP_ADDR>を使用できます。")
                                 .arg(CModelInfo::kMaxBrowseUrlLength));
        ui.lineEdit_AnyURL->setFocus();
        // The dialog stays open with the refused text in place, ready to be corrected.
        return;
    }
    // A nonzero result means the save failed. The user is told, and the dialog closes all the
    // same.
    if (m_modelInfo && m_modelInfo->ChangeAccessBrowseUrl(m_macAddr, url) != 0)
        QMessageBox::warning(this, windowTitle(), tr("ラベル設定ファイルの保存に失敗しました。"));
    close();
}

void CTZNAccessBrowseSetting::onSettingCancelSlot()
{
    close();
}
