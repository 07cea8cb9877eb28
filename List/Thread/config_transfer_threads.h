#ifndef CONFIG_TRANSFER_THREADS_H
#define CONFIG_TRANSFER_THREADS_H

// The two workers of the bulk CONFIG operations: one thread object moves one
// switch's CONFIG between the switch and one file, once. The result goes to
// the main window's result list (which the constructor empties, so the list
// holds only the result of the thread made last), then FinUpdate is emitted.
// CONFIG files are opaque: read and written whole, byte for byte.

#include "tzn_result.h"
#include "whole_file.h"

#include <QByteArray>
#include <QString>
#include <QThread>

#include <atomic>

// The thread's own reasons (other error, result code -1).
enum EConfigTransferError : int {
    CONFIG_ERROR_NO_PATH = 2,          // the file path is empty
    CONFIG_ERROR_OPEN_READ = 3,        // the CONFIG file cannot be opened for reading
    CONFIG_ERROR_WRITE = 4,            // the destination cannot be written (the old file stays)
    CONFIG_ERROR_EMPTY = 5,            // the CONFIG file is empty: nothing is sent
    CONFIG_ERROR_MEMORY = 6,           // no memory for the file
    CONFIG_ERROR_TOO_LARGE = 13,       // above kConfigFileMaxBytes: nothing is sent
};

// The largest CONFIG file that is read: the bound of a CONFIG read from a
// switch.
constexpr qint64 kConfigFileMaxBytes = 16 * 1024 * 1024;

// Reads a whole CONFIG file for sending (only a regular file: a pipe or a
// device is refused unopened, as CONFIG_ERROR_OPEN_READ). 0 with the bytes,
// or one of the codes above (CONFIG_ERROR_EMPTY with an empty file). read,
// when given, receives how the file read ended.
int ReadConfigFile(const QString &path, QByteArray *data, EWholeFileRead *read = nullptr);
// Writes the bytes as the whole new content of path: through a temporary
// file that replaces path only when everything was written, so a failed
// write leaves no partial file and an older file intact. True on success.
bool WriteConfigFile(const QString &path, const QByteArray &data, QString *error = nullptr);

// Sends data to the switch (the controller of the registered services).
StTznRetWithSwitchResult SendConfigToSwitch(const QByteArray &mac, const QByteArray &data);
// Fetches the switch's CONFIG into *data.
StTznRetWithSwitchResult FetchConfigFromSwitch(const QByteArray &mac, QByteArray *data);

class CConfigTransferThread : public QThread
{
    Q_OBJECT
public:
    ~CConfigTransferThread() override;

    // Clears the done flag, then starts the thread with the inherited priority.
    void Start();
    bool IsDone() const { return m_done.load(); }

signals:
    void FinUpdate();

protected:
    CConfigTransferThread(QObject *parent, const QByteArray &mac, const QString &path);
    void run() override;
    virtual StTznRetWithSwitchResult Transfer(QByteArray mac, QString path) = 0;

    std::atomic<bool> m_done{false};
    const QByteArray m_mac;
    const QString m_path;
};

// Imports: reads the file and sends it to the switch.
class CConfigApplyThread : public CConfigTransferThread
{
    Q_OBJECT
public:
    CConfigApplyThread(QObject *parent, const QByteArray &mac, const QString &path);
    static StTznRetWithSwitchResult ConfigApply(QByteArray mac, QString path);

protected:
    StTznRetWithSwitchResult Transfer(QByteArray mac, QString path) override { return ConfigApply(mac, path); }
};

// Exports: fetches the switch's CONFIG and writes it to the file.
class CSlavesOperateThread : public CConfigTransferThread
{
    Q_OBJECT
public:
    CSlavesOperateThread(QObject *parent, const QByteArray &mac, const QString &path);
    static StTznRetWithSwitchResult ConfigSave(QByteArray mac, QString path);

protected:
    StTznRetWithSwitchResult Transfer(QByteArray mac, QString path) override { return ConfigSave(mac, path); }
};

#endif // CONFIG_TRANSFER_THREADS_H
