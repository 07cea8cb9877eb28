// The programs outside the system: a device's web page in the desktop's
// browser (from the web-access cell and the detail panel), the URL setting
// of a device, and the manual page.

#include "tznmonitor.h"

#include "model_info.h"
#include "snapshot.h"
#include "tzn_access_browse_setting.h"
#include "tzn_device_records.h"
#include "top_level_window.h"
#include "tzn_standard_c_lib.h"

#include <QAction>
#include <QDesktopServices>
#include <QMessageBox>
#include <QStandardPaths>
#include <QUrl>

// Prefers the address used by the alive check and falls back to the one in the device's detail
// record. The result is empty when neither has one, and callers have to allow for that.
QString TZNmonitor::WebAccessIpAddr(const QByteArray &mac) const
{
    // The alive check may follow a newer address than the device last
    // reported.
    QString ip = AliveCheckIpAddr(mac);
    if (ip.isEmpty()) {
        StModelDetailInfo detail;
        m_modelInfo->GetModelDetailInfo(mac, detail);
        ip = detail.GetIpAddr();
    }
    return ip;
}

void TZNmonitor::on_clickedOpenBrowseGUI()
{
    // The action carries the device's MAC address as text in its data. When the slot is not
    // triggered by an action, sender() gives no QAction and the empty address ends the call below.
    auto *action = qobject_cast<QAction *>(sender());
    const QByteArray mac = action ? ConvertStringToMacAddress(action->data().toString()) : QByteArray();
    if (mac.isEmpty()) {
        OutputDebugLog(QStringLiteral("TZNmonitor::on_clickedOpenBrowseGUI no device"));
        return;
    }
    // Shown without waiting; the dialog deletes itself when it closes.
    auto *dialog = new CTZNAccessBrowseSetting(this, m_modelInfo, mac, WebAccessIpAddr(mac));
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    dialog->show();
}

// ---- Web pages and the manual ------------------------------------------------

namespace {

// The marker that a device's URL setting may contain where its current address belongs.
const QString kIpPlaceholder = QStringLiteral("<IP_ADDR>");
// Only marked for translation here. The lookup happens in tr() when the message is shown, because
// a translator is not yet installed when this constant is initialised.
const char *const kBadAddressText = QT_TRANSLATE_NOOP("TZNmonitor", "IPアドレスが不正なためWeb設定画面を開けません。");

// One process per page: the opener ends by itself once the browser has the
// address, and is removed then. An opener that cannot start or ends with a
// failure (xdg-open without a browser exits with 3) is told to the user.
void StartWebOpener(TZNmonitor *owner, const QString &program, const QString &target)
{
    // Parented to the window, so an opener still running is destroyed along with it. In the normal
    // course it is deleted earlier, by one of the deleteLater connections below.
    auto *process = new QProcess(owner);
    QObject::connect(process, &QProcess::errorOccurred, owner, &TZNmonitor::processErrorWebSet);
    QObject::connect(process, &QProcess::errorOccurred, owner, [owner, target](QProcess::ProcessError error) {
        // Only a failed start is told here. A crash also raises finished, where the exit status
        // leads to the same message, so telling it here too would show it twice.
        if (error == QProcess::FailedToStart)
            owner->TellWebPageNotOpened(target);
    });
    // Needed besides the connection on finished, because a process that never started does not
    // emit finished and would stay until the window is destroyed.
    QObject::connect(process, &QProcess::errorOccurred, process, &QObject::deleteLater);
    QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), owner,
                     [owner, target](int exitCode, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || exitCode != 0)
                             owner->TellWebPageNotOpened(target);
                     });
    QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), process,
                     &QObject::deleteLater);
    process->setProgram(program);
    // The target is passed as one argument and no shell is involved, so characters such as & in a
    // page address keep their plain meaning.
    process->setArguments({target});
    process->start(QIODevice::ReadWrite);
}

} // namespace

// Turns a device address and an optional URL setting into the address to open, or an empty string
// when either is unusable. An empty setting gives the plain http page of the device. Callers treat
// an empty result as a refusal and show the warning.
QString TZNmonitor::WebPageTarget(const QString &ipAddr, const QString &setting)
{
    // Only a plain IPv4 address goes into the page address: the text comes
    // from the devices and from imported label files.
    const QString ip = CPingExecuteThread::CheckedIpv4Address(ipAddr.toLatin1());
    // The checked address must equal the given text exactly. An input that the check would have to
    // alter is refused, not corrected.
    if (ip.isEmpty() || ip != ipAddr)
        return QString();
    // The setting is copied first because replace() works in place. Every occurrence of the marker
    // is filled in, and a setting without the marker is used as it stands.
    QString target = setting.isEmpty() ? QStringLiteral("http://%1").arg(ip) : QString(setting).replace(kIpPlaceholder, ip);
    // Strict mode makes a malformed address invalid, where the tolerant mode would try to repair
    // it. The scheme test then keeps anything but web pages, such as a local file, from reaching
    // the opener.
    const QUrl url(target, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || url.host().isEmpty())
        return QString();
    // The browser gets the address as the URL parser understood it.
    return url.toString(QUrl::FullyEncoded);
}

// Only the language of the locale counts, not the country: Japanese gets the Japanese page and
// every other language the English one. An empty host gives an empty string, which
// UserGuideMenuClicked ignores.
QString TZNmonitor::ManualPageUrl(const QString &host, const QLocale &locale)
{
    if (host.isEmpty())
        return QString();
    const QString path = locale.language() == QLocale::Japanese
                             ? QStringLiteral("/QN/utility/Ostrel-Quorvane/manual_download.html")
                             : QStringLiteral("/QN/utility/Ostrel-Quorvane/manual_download_en.html");
    return QStringLiteral("https://") + host + path;
}

// Opens the page from the device's own URL setting, filled in with the address from
// WebAccessIpAddr. Both the tool button and the menu action end up here.
void TZNmonitor::clickedOpenBrowse(const QByteArray &mac)
{
    const QString ip = WebAccessIpAddr(mac);
    StModelLabelInfo label;
    m_modelInfo->GetModelLabelInfo(mac, label);
    // A missing address is refused even when the setting holds a full URL without the marker.
    const QString target = ip.isEmpty() ? QString() : WebPageTarget(ip, label.GetAccessBrowseUrl());
    if (target.isEmpty()) {
        OutputDebugLog(QStringLiteral("%1 refused \"%2\" / \"%3\"")
                           .arg(QLatin1String(Q_FUNC_INFO), ip, label.GetAccessBrowseUrl()));
        QMessageBox::warning(this, tr("警告"), tr(kBadAddressText), QMessageBox::Ok);
        return;
    }
    OutputDebugLog(QStringLiteral("%1 %2 %3").arg(QLatin1String(Q_FUNC_INFO), m_webOpenProgram, target));
    StartWebOpener(this, m_webOpenProgram, target);
}

void TZNmonitor::on_clickedOpenBrowse_ToolButton()
{
    // The button carries the device's MAC address as text in its accessible name, so whatever
    // creates these buttons has to set it.
    auto *button = qobject_cast<QWidget *>(sender());
    if (button)
        clickedOpenBrowse(ConvertStringToMacAddress(button->accessibleName()));
}

void TZNmonitor::on_clickedOpenBrowse_Action()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (action)
        clickedOpenBrowse(ConvertStringToMacAddress(action->data().toString()));
}

void TZNmonitor::on_pushButtonWebSetting_clicked()
{
    OutputDebugLog(QStringLiteral("TZNmonitor::on_pushButtonWebSetting_clicked"));
    // A running snapshot save is interrupted only with the user's consent. Any answer but Yes
    // leaves it running and opens nothing.
    if (m_snapshot && m_snapshot->IsSnapshotSaveRunning()) {
        if (DispMessageBoxYesNo(tr("スナップショット機能が動作中です。中断して実行してもよろしいですか？"))
            != QMessageBox::Yes)
            return;
        m_snapshot->CancelSnapshotSave();
    }
    StModelDetailInfo detail;
    m_modelInfo->GetModelDetailInfo(GetMacAddressSelectTree(), detail);
    // Unlike clickedOpenBrowse, this takes the address from the detail record and passes no URL
    // setting, so the result is the plain http page of the device selected in the tree.
    const QString target = WebPageTarget(detail.GetIpAddr(), QString());
    if (target.isEmpty()) {
        QMessageBox::warning(this, tr("警告"), tr(kBadAddressText), QMessageBox::Ok);
        return;
    }
    OutputDebugLog(QStringLiteral("%1 %2 %3").arg(QLatin1String(Q_FUNC_INFO), m_webOpenProgram, target));
    StartWebOpener(this, m_webOpenProgram, target);
}

// Only writes the log. The message to the user comes from the second errorOccurred connection in
// StartWebOpener.
void TZNmonitor::processErrorWebSet(QProcess::ProcessError error)
{
    if (error == QProcess::FailedToStart)
        OutputDebugLog(QStringLiteral("%1 ブラウザの起動に失敗").arg(QLatin1String(Q_FUNC_INFO)));
}

void TZNmonitor::TellWebPageNotOpened(const QString &target)
{
    OutputDebugLog(QStringLiteral("%1 %2 %3").arg(QLatin1String(Q_FUNC_INFO), m_webOpenProgram, target));
    auto *box = new QMessageBox(QMessageBox::Warning, tr("警告"),
                                tr("ページを開けるプログラムがないため、Web設定画面を開けませんでした。\n%1").arg(target),
                                QMessageBox::Ok, this);
    // open() returns at once, so the process signal that led here is not held up until the user
    // answers. The box must therefore be on the heap and delete itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void TZNmonitor::UserGuideMenuClicked()
{
    const QString url = ManualPageUrl(QStringLiteral(TZN_MANUAL_HOST), QLocale::system());
    if (!url.isEmpty())
        QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode));
}

void TZNmonitor::ConnectExternalPrograms()
{
    connect(ui.actionUserGuide, &QAction::triggered, this, &TZNmonitor::UserGuideMenuClicked);
    // The host is fixed when the program is built. Without one the menu entry is greyed out and
    // its tooltip gives the reason.
    if (QStringLiteral(TZN_MANUAL_HOST).isEmpty()) {
        ui.actionUserGuide->setEnabled(false);
        ui.actionUserGuide->setToolTip(tr("このビルドにはマニュアルのサーバーが設定されていません。"));
    }
}

// ---- Dante Controller ------------------------------------------------------

void TZNmonitor::on_pushButtonDANTEController_clicked()
{
    if (!IsDanteEnable())
        return;
    OutputDebugLog(QStringLiteral("TZNmonitor::on_pushButtonDANTEController_clicked"));
    startDANTEController();
}

void TZNmonitor::startDANTEController()
{
    // Checked here as well as in the button slot, so the function can be called from elsewhere
    // without its own check.
    if (!IsDanteEnable())
        return;
    // Searching by window title also finds a Dante Controller that was started outside this
    // program, which the process object below knows nothing about.
    if (ActivateTopLevelWindowByTitlePrefix(QLatin1String(kDanteControllerTitle))) {
        OutputDebugLog(QStringLiteral("%1 既に起動中").arg(QLatin1String(Q_FUNC_INFO)));
        return;
    }
    OutputDebugLog(QStringLiteral("%1 起動していない").arg(QLatin1String(Q_FUNC_INFO)));
    const QString program = QStandardPaths::findExecutable(QLatin1String(kDanteControllerProgram));
    if (program.isEmpty())
        return;
    // Covers the time between starting the program and its window appearing, when the title search
    // finds nothing yet. A second click then does not start it again.
    if (m_danteControllerProcess && m_danteControllerProcess->state() != QProcess::NotRunning)
        return;
    // Created once and reused for later starts, so the signals are connected a single time and one
    // exit is not handled twice.
    if (!m_danteControllerProcess) {
        m_danteControllerProcess = new QProcess(this);
        connect(m_danteControllerProcess, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
                &TZNmonitor::processFinishedDANTE);
        connect(m_danteControllerProcess, &QProcess::errorOccurred, this, &TZNmonitor::processErrorDANTE);
    }
    m_danteControllerProcess->setProgram(program);
    m_danteControllerProcess->setArguments({});
    m_danteControllerProcess->start(QIODevice::ReadWrite);
}

void TZNmonitor::processFinishedDANTE(int, QProcess::ExitStatus status)
{
    OutputDebugLog(status == QProcess::NormalExit
                       ? QStringLiteral("%1 プロセスが終了").arg(QLatin1String(Q_FUNC_INFO))
                       : QStringLiteral("%1 DANTEController終了時にその他のエラーが発生").arg(QLatin1String(Q_FUNC_INFO)));
    // Closes the process as an I/O device but keeps the object, which the next start uses again.
    if (m_danteControllerProcess)
        m_danteControllerProcess->close();
}

void TZNmonitor::processErrorDANTE(QProcess::ProcessError error)
{
    if (!IsDanteEnable())
        return;
    // Only a failed start concerns the user and gets a message box. Other errors, such as a crash,
    // go to the log.
    if (error == QProcess::FailedToStart) {
        QMessageBox::warning(this, tr("警告"),
                             tr("Dante Controllerが見つかりません。Dante Controllerをインストールしてください。"),
                             QMessageBox::Ok);
        if (m_danteControllerProcess)
            m_danteControllerProcess->close();
    } else {
        OutputDebugLog(QStringLiteral("%1 DANTEController起動時にその他のエラーが発生").arg(QLatin1String(Q_FUNC_INFO)));
    }
}
