#include "base_setting_dialog.h"

#include "tzn_standard_c_lib.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
enum EKey {
    kSlaveInterval = 0,
    kLossCount = 1,
    kFuncStatus = 2,
    kBandwidthUsage = 3,
    kTermInfo = 4,
    kExecution = 5,
    kWaitResponse = 6,
    kDownDetect = 7,
    kStopPoe = 8,
};
// Every numeric input acceptable.
constexpr int kAllValid = 0x1FF;
} // namespace

BaseSettingDialog::BaseSettingDialog(int timeIntervalSlave, int numLossSlave, bool funcStatus, bool bandwidthUsage,
                                     int funcStatusInterval, int bandwidthUsageInterval, int timeIntervalTermInfo,
                                     int timeIntervalExecution, int timeWaitResponce, int numDownDetect,
                                     int timeStopPoe, bool snapshotDeviceCompare, int wholeMapPrintSize,
                                     QWidget *parent)
    : QDialog(parent)
    , m_timeIntervalSlave(timeIntervalSlave)
    , m_numLossSlave(numLossSlave)
    , m_funcStatus(funcStatus)
    , m_bandwidthUsage(bandwidthUsage)
    , m_funcStatusInterval(funcStatusInterval)
    , m_bandwidthUsageInterval(bandwidthUsageInterval)
    , m_timeIntervalTermInfo(timeIntervalTermInfo)
    , m_timeIntervalExecution(timeIntervalExecution)
    , m_timeWaitResponce(timeWaitResponce)
    , m_numDownDetect(numDownDetect)
    , m_timeStopPoe(timeStopPoe)
    , m_snapshotDeviceCompare(snapshotDeviceCompare)
    , m_wholeMapPrintSize(wholeMapPrintSize)
{
    setObjectName(QStringLiteral("BaseSettingDialog"));
    setWindowTitle(tr("基本設定"));
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    auto *top = new QFormLayout;
    auto row = [](QLineEdit *edit, const QString &unit) {
        auto *box = new QHBoxLayout;
        box->addWidget(edit);
        box->addWidget(new QLabel(unit));
        box->addStretch();
        return box;
    };
    top->addRow(tr("エージェントの監視時間間隔"),
                row(AddEdit(kSlaveInterval, QStringLiteral("lineEditTimeIntervalSlave"), 3, 2, 10, 0x002),
                    tr("秒 (2 - 10)")));
    top->addRow(tr("エージェントの消失検出までの監視回数"),
                row(AddEdit(kLossCount, QStringLiteral("lineEditNumLossSlave"), 3, 2, 10, 0x001), tr("回 (2 - 10)")));
    layout->addLayout(top);

    auto *polling = new QGroupBox(tr("選択中のエージェントの情報更新間隔"));
    polling->setObjectName(QStringLiteral("groupBox_2"));
    auto *pollingForm = new QFormLayout(polling);
    m_checkFuncStatus = new QCheckBox(tr("各機能の状態"));
    m_checkFuncStatus->setObjectName(QStringLiteral("checkBoxFuncStatus"));
    pollingForm->addRow(m_checkFuncStatus, row(AddEdit(kFuncStatus, QStringLiteral("lineEditFuncStatus"), 10, 3, 300, 0x080),
                                               tr("秒 (3 - 300)")));
    m_checkBandwidthUsage = new QCheckBox(tr("帯域使用量"));
    m_checkBandwidthUsage->setObjectName(QStringLiteral("checkBoxBandwidthUsage"));
    pollingForm->addRow(m_checkBandwidthUsage,
                        row(AddEdit(kBandwidthUsage, QStringLiteral("lineEditBandwidthUsage"), 3, 3, 300, 0x100),
                            tr("秒 (3 - 300)")));
    layout->addWidget(polling);

    auto *middle = new QFormLayout;
    middle->addRow(tr("端末情報の更新間隔"),
                   row(AddEdit(kTermInfo, QStringLiteral("lineEditTimeIntervalTermlInfo"), 1800, 10, 86400, 0x004),
                       tr("秒 (10 - 86400)")));
    layout->addLayout(middle);

    auto *alive = new QGroupBox(tr("生存確認"));
    alive->setObjectName(QStringLiteral("groupBox_4"));
    auto *aliveForm = new QFormLayout(alive);
    aliveForm->addRow(tr("監視実行間隔"),
                      row(AddEdit(kExecution, QStringLiteral("lineEditTimeIntervalExecution"), 10, 1, 1800, 0x008),
                          tr("秒 (1 - 1800)")));
    aliveForm->addRow(tr("応答の待ち時間"),
                      row(AddEdit(kWaitResponse, QStringLiteral("lineEditTimeWaitResponce"), 1, 1, 60, 0x010),
                          tr("秒 (1 - 60)")));
    aliveForm->addRow(tr("ダウン検出までの失敗回数"),
                      row(AddEdit(kDownDetect, QStringLiteral("lineEditNumDownDetect"), 3, 1, 100, 0x020),
                          tr("回 (1 - 100)")));
    layout->addWidget(alive);

    auto *bottom = new QFormLayout;
    bottom->addRow(tr("PoE給電の停止時間"),
                   row(AddEdit(kStopPoe, QStringLiteral("lineEditTimeStopPoe"), 5, 1, 60, 0x040), tr("秒 (1 - 60)")));
    m_comboPrintSize = new QComboBox;
    m_comboPrintSize->setObjectName(QStringLiteral("comboBoxWholeMapPrintSize"));
    m_comboPrintSize->addItem(QStringLiteral("A4"), 0);
    m_comboPrintSize->addItem(QStringLiteral("A6"), 1);
    bottom->addRow(tr("一覧マップのプレビューサイズ"), m_comboPrintSize);
    layout->addLayout(bottom);

    auto *snapshot = new QGroupBox(tr("スナップショット機能"));
    snapshot->setObjectName(QStringLiteral("groupBox"));
    auto *snapshotBox = new QVBoxLayout(snapshot);
    m_checkDevice = new QCheckBox(tr("端末も比較対象に含める"));
    m_checkDevice->setObjectName(QStringLiteral("checkBoxDevice"));
    snapshotBox->addWidget(m_checkDevice);
    layout->addWidget(snapshot);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_buttonOk = new QPushButton(tr("OK"));
    m_buttonOk->setObjectName(QStringLiteral("pushButtonOK"));
    m_buttonOk->setDefault(true);
    auto *cancel = new QPushButton(tr("キャンセル"));
    cancel->setObjectName(QStringLiteral("pushButtonCancel"));
    buttons->addWidget(m_buttonOk);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(m_buttonOk, &QPushButton::clicked, this, &BaseSettingDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &BaseSettingDialog::reject);
    connect(m_checkFuncStatus, &QCheckBox::toggled, this, [this](bool on) { CheckChanged(kFuncStatus, on); });
    connect(m_checkBandwidthUsage, &QCheckBox::toggled, this, [this](bool on) { CheckChanged(kBandwidthUsage, on); });
}

BaseSettingDialog::~BaseSettingDialog() = default;

QLineEdit *BaseSettingDialog::AddEdit(int key, const QString &name, int defaultValue, int minimum, int maximum,
                                      int validBit)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setFixedWidth(50);
    edit->setValidator(new QIntValidator(minimum, maximum, this));
    edit->installEventFilter(this);
    m_limits.insert(key, StEditLimit{edit, defaultValue, minimum, maximum, validBit});
    connect(edit, &QLineEdit::textChanged, this, [this, key] { EditChanged(key); });
    return edit;
}

void BaseSettingDialog::EditChanged(int key)
{
    if (key == kFuncStatus) {
        CheckChanged(key, m_checkFuncStatus->isChecked());
        return;
    }
    if (key == kBandwidthUsage) {
        CheckChanged(key, m_checkBandwidthUsage->isChecked());
        return;
    }
    const StEditLimit &limit = m_limits[key];
    if (limit.edit->hasAcceptableInput())
        m_validBits |= limit.validBit;
    else
        m_validBits &= ~limit.validBit;
    UpdateOkButton();
}

void BaseSettingDialog::CheckChanged(int key, bool on)
{
    const StEditLimit &limit = m_limits[key];
    limit.edit->setEnabled(on);
    // An interval whose polling is off is always acceptable.
    if (!on || limit.edit->hasAcceptableInput())
        m_validBits |= limit.validBit;
    else
        m_validBits &= ~limit.validBit;
    UpdateOkButton();
}

void BaseSettingDialog::UpdateOkButton()
{
    m_buttonOk->setEnabled(m_validBits == kAllValid);
}

bool BaseSettingDialog::eventFilter(QObject *watched, QEvent *event)
{
    // An edit left empty gets its default back.
    if (event->type() == QEvent::FocusOut) {
        for (const StEditLimit &limit : qAsConst(m_limits)) {
            if (limit.edit == watched && limit.edit->text().isEmpty()) {
                limit.edit->setText(QString::number(limit.defaultValue));
                break;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void BaseSettingDialog::showEvent(QShowEvent *event)
{
    OutputDebugLog(QStringLiteral("BaseSettingDialog::showEvent"));
    m_limits[kSlaveInterval].edit->setText(QString::number(m_timeIntervalSlave));
    m_limits[kLossCount].edit->setText(QString::number(m_numLossSlave));
    m_checkFuncStatus->setChecked(m_funcStatus);
    m_limits[kFuncStatus].edit->setText(
        QString::number(m_funcStatus ? m_funcStatusInterval : m_limits[kFuncStatus].defaultValue));
    CheckChanged(kFuncStatus, m_funcStatus);
    m_checkBandwidthUsage->setChecked(m_bandwidthUsage);
    m_limits[kBandwidthUsage].edit->setText(
        QString::number(m_bandwidthUsage ? m_bandwidthUsageInterval : m_limits[kBandwidthUsage].defaultValue));
    CheckChanged(kBandwidthUsage, m_bandwidthUsage);
    m_limits[kTermInfo].edit->setText(QString::number(m_timeIntervalTermInfo));
    m_limits[kExecution].edit->setText(QString::number(m_timeIntervalExecution));
    m_limits[kWaitResponse].edit->setText(QString::number(m_timeWaitResponce));
    m_limits[kDownDetect].edit->setText(QString::number(m_numDownDetect));
    m_limits[kStopPoe].edit->setText(QString::number(m_timeStopPoe));
    m_checkDevice->setChecked(m_snapshotDeviceCompare);
    m_comboPrintSize->setCurrentIndex(m_wholeMapPrintSize == 1 ? 1 : 0);
    QDialog::showEvent(event);
}

void BaseSettingDialog::accept()
{
    OutputDebugLog(QStringLiteral("BaseSettingDialog::accept"));
    if (m_validBits != kAllValid)
        return;
    auto value = [this](int key) { return m_limits[key].edit->text().toInt(); };
    m_timeIntervalSlave = value(kSlaveInterval);
    m_numLossSlave = value(kLossCount);
    m_funcStatus = m_checkFuncStatus->isChecked();
    m_funcStatusInterval = m_funcStatus ? value(kFuncStatus) : 0;
    m_bandwidthUsage = m_checkBandwidthUsage->isChecked();
    m_bandwidthUsageInterval = m_bandwidthUsage ? value(kBandwidthUsage) : 0;
    m_timeIntervalTermInfo = value(kTermInfo);
    m_timeIntervalExecution = value(kExecution);
    m_timeWaitResponce = value(kWaitResponse);
    m_numDownDetect = value(kDownDetect);
    m_timeStopPoe = value(kStopPoe);
    m_snapshotDeviceCompare = m_checkDevice->isChecked();
    m_wholeMapPrintSize = m_comboPrintSize->currentData().toInt();
    QDialog::accept();
}
