/*
 * Moves one switch's CONFIG between a file and the switch, as plain helper functions and as the
 * bodies of two thread classes. The base class's run() calls the virtual Transfer(), which leads
 * to ConfigApply (read the file, then send) or ConfigSave (fetch, then write the file). Errors
 * found on this side travel in otherError with result -1, while a result from the controller is
 * passed on as it came. The outcome is stored in the services' result list before the done flag is
 * set and FinUpdate is emitted.
 */
#include "config_transfer_threads.h"

#include "main_window_services.h"
#include "network_controller.h"
#include "tzn_standard_c_lib.h"

#include <QSaveFile>

namespace {

// Builds the prefix of a log line: Where("ReadConfigFile", 38) gives "ReadConfigFile:L38:".
QString Where(const char *function, int line)
{
    return QStringLiteral("%1:L%2:").arg(QLatin1String(function), QString::number(line));
}

StTznRetWithSwitchResult Failed(int otherError, int switchResult = 0)
{
    return StTznRetWithSwitchResult{-1, switchResult, otherError};
}

} // namespace

int ReadConfigFile(const QString &path, QByteArray *data, EWholeFileRead *read)
{
    // Both outputs get their failure values before the path is tested, so a caller that meets
    // CONFIG_ERROR_NO_PATH finds empty data and Unreadable, not leftovers of an earlier read.
    data->clear();
    if (read)
        *read = EWholeFileRead::Unreadable;
    if (path.isEmpty())
        return CONFIG_ERROR_NO_PATH;
    const EWholeFileRead result = ReadWholeRegularFile(path, kConfigFileMaxBytes, data);
    if (read)
        *read = result;
    switch (result) {
    case EWholeFileRead::Ok:
        // An empty file is a successful read but still an error here. The caller can tell the two
        // apart, because *read says Ok while the return value is 5.
        return data->isEmpty() ? CONFIG_ERROR_EMPTY : 0;
    case EWholeFileRead::TooLarge:
        OutputDebugLog(Where("ReadConfigFile", __LINE__) + QStringLiteral(" CONFIG file above the bound: %1").arg(path));
        return CONFIG_ERROR_TOO_LARGE;
    case EWholeFileRead::NoMemory:
        return CONFIG_ERROR_MEMORY;
    case EWholeFileRead::NotRegularFile:
    case EWholeFileRead::Unreadable:
        break;
    }
    OutputDebugLog(Where("ReadConfigFile", __LINE__) + QStringLiteral(" CONFIGファイル読み込みに失敗"));
    return CONFIG_ERROR_OPEN_READ;
}

bool WriteConfigFile(const QString &path, const QByteArray &data, QString *error)
{
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    // write() returns -1 on failure or the number of bytes taken, so comparing with the full size
    // also catches a short write.
    if (ok)
        ok = file.write(data) == data.size();
    if (ok)
        ok = file.flush();
    // commit() puts the temporary file in the place of path, so it must come after the flush has
    // succeeded. After an earlier failure cancelWriting() drops the temporary file instead.
    if (ok)
        ok = file.commit();
    else
        file.cancelWriting();
    if (!ok && error)
        *error = file.errorString();
    return ok;
}

StTznRetWithSwitchResult SendConfigToSwitch(const QByteArray &mac, const QByteArray &data)
{
    CNetworkController *controller = CMainWindowServices::RegisteredController();
    unsigned char bytes[6] = {};
    // Without a registered controller, or with a MAC that does not convert to six bytes, no
    // request is made.
    if (!controller || ConvertByteArrayToMacBytes(mac, bytes) != 0)
        return StTznRetWithSwitchResult{TZN_RET_INVALID_ARGUMENT, 0, 0};
    return controller->SetConfigFile(bytes, reinterpret_cast<const uint8_t *>(data.constData()), data.size());
}

StTznRetWithSwitchResult FetchConfigFromSwitch(const QByteArray &mac, QByteArray *data)
{
    CNetworkController *controller = CMainWindowServices::RegisteredController();
    unsigned char bytes[6] = {};
    if (!controller || ConvertByteArrayToMacBytes(mac, bytes) != 0)
        return StTznRetWithSwitchResult{TZN_RET_INVALID_ARGUMENT, 0, 0};
    return controller->GetConfigFile(bytes, data);
}

// ---- The thread ------------------------------------------------------------------

CConfigTransferThread::CConfigTransferThread(QObject *parent, const QByteArray &mac, const QString &path)
    : QThread(parent), m_mac(mac), m_path(path)
{
    if (CMainWindowServices *services = CMainWindowServices::GetServices())
        services->ClearSlavesOperateResultList();
}

CConfigTransferThread::~CConfigTransferThread()
{
    wait();
}

void CConfigTransferThread::Start()
{
    // Cleared before the start, so that a done flag set by the run is kept.
    m_done.store(false);
    start(QThread::InheritPriority);
}

void CConfigTransferThread::run()
{
    if (m_done.load())
        return;
    const StTznRetWithSwitchResult result = Transfer(m_mac, m_path);
    if (CMainWindowServices *services = CMainWindowServices::GetServices())
        services->SetSlavesOperateResult(m_mac, result.result, result.switchResult, result.otherError);
    // The flag is set before the signal, so a slot that reacts to FinUpdate already sees IsDone()
    // return true, and the result list is filled by then.
    m_done.store(true);
    emit FinUpdate();
}

CConfigApplyThread::CConfigApplyThread(QObject *parent, const QByteArray &mac, const QString &path)
    : CConfigTransferThread(parent, mac, path)
{
}

StTznRetWithSwitchResult CConfigApplyThread::ConfigApply(QByteArray mac, QString path)
{
    QByteArray data;
    const int error = ReadConfigFile(path, &data);
    if (error == CONFIG_ERROR_EMPTY)
        OutputDebugLog(Where("CConfigApplyThread::ConfigApply", __LINE__) + QStringLiteral(" CONFIGインポート失敗"));
    if (error != 0)
        return Failed(error);
    const StTznRetWithSwitchResult result = SendConfigToSwitch(mac, data);
    // The code is logged as eight hex digits of its unsigned form, so a result of -1 would show as
    // 0xffffffff.
    if (result.result != 0)
        OutputDebugLog(QStringLiteral("[ERR][CConfigApplyThread::ConfigApply][%1] SetConfigFile Failed. (code:0x%2)")
                           .arg(__LINE__)
                           .arg(static_cast<quint32>(result.result), 8, 16, QLatin1Char('0')));
    return result;
}

CSlavesOperateThread::CSlavesOperateThread(QObject *parent, const QByteArray &mac, const QString &path)
    : CConfigTransferThread(parent, mac, path)
{
}

StTznRetWithSwitchResult CSlavesOperateThread::ConfigSave(QByteArray mac, QString path)
{
    // Tested before the fetch, so that the switch is not asked for a CONFIG that has nowhere to
    // go.
    if (path.isEmpty())
        return Failed(CONFIG_ERROR_NO_PATH);
    QByteArray data;
    const StTznRetWithSwitchResult result = FetchConfigFromSwitch(mac, &data);
    if (result.result != 0) {
        OutputDebugLog(QStringLiteral("[ERR][CSlavesOperateThread::ConfigSave][%1] getConfigFile Failed. (code:0x%2)")
                           .arg(__LINE__)
                           .arg(static_cast<quint32>(result.result), 8, 16, QLatin1Char('0')));
        return result;
    }
    QString error;
    if (!WriteConfigFile(path, data, &error)) {
        OutputDebugLog(QStringLiteral("[ERR][CSlavesOperateThread::ConfigSave][%1] Unable to open file. %2")
                           .arg(__LINE__)
                           .arg(error));
        // The fetch itself succeeded, so its switchResult is kept beside the local write error.
        return Failed(CONFIG_ERROR_WRITE, result.switchResult);
    }
    return result;
}
