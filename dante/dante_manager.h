#ifndef DANTE_MANAGER_H
#define DANTE_MANAGER_H

// Access to the Dante audio devices on the network. This build carries no
// Dante support: the manager starts no thread, knows no device and answers
// every query with -1, so callers see Dante as absent. The operations that
// only start, stop or configure answer 0.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>

// The display text of a Dante clock state: 1 "Leader", 2 "Follower",
// 3 "Listening", 4 "Pre-Leader", 5 "Passive", any other "-".
QString GetDanteClockStateName(int code);

class CDanteManager
{
public:
    // Whether this build has Dante support.
    static constexpr bool kDanteSupported = false;

    CDanteManager();
    ~CDanteManager();
    CDanteManager(const CDanteManager &) = delete;
    CDanteManager &operator=(const CDanteManager &) = delete;

    int Start();
    int Stop();
    int Reset();
    bool IsRunning() const;
    int SetInterfaceIndex(int index);
    int Dummy();

    bool IsDanteDevice(const QByteArray &mac) const;
    // 2 when name is null; -1 when the MAC is not listed.
    int GetDeviceName(const QByteArray &mac, QString *name) const;

    int GetBitDepth(const QString &deviceName, int *value);
    int GetSampleRate(const QString &deviceName, int *value);
    int GetPullUpDown(const QString &deviceName, int *value);
    int GetManufacturerName(const QString &deviceName, QString *manufacturer, QString *model);
    // values: redundancy mode, then link state and speed of the primary and
    // of the secondary interface.
    int GetMode(const QString &deviceName, int values[6], const QByteArray &deviceMac);
    int GetMuteStatus(const QString &deviceName, unsigned char *mute, unsigned char *clockLock,
                      QStringList *portClockStates);
    int GetPortStatus(const QString &deviceName, int values[8], int interfaceSelector);
    int GetInputFlow(const QString &deviceName, int values[4]);
    int GetOutputFlow(const QString &deviceName, int values[4]);
    int GetLatency(const QString &deviceName, int *value);

private:
    std::atomic<bool> m_suspended{false}; // makes every query answer -1
    std::atomic<int> m_interfaceIndex{0};
};

#endif // DANTE_MANAGER_H
