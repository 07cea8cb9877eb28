#ifndef DANTE_INFO_SOURCE_H
#define DANTE_INFO_SOURCE_H

// Where the store's Dante queries get their answers. The store asks this
// interface rather than the controller facade directly, so that the mapping
// of the answers into the Dante record can be checked against a source that
// a test controls. Each call returns 0 on success or a failure code; outputs
// are written only on success.

#include <QByteArray>
#include <QString>
#include <QStringList>

class CDanteInfoSource
{
public:
    virtual ~CDanteInfoSource() = default;

    virtual int GetDeviceName(const QByteArray &mac, QString *name) = 0;
    virtual int GetManufacturerName(const QByteArray &mac, QString *manufacturer, QString *model) = 0;
    virtual int GetInputFlow(const QByteArray &mac, int *values /* [4] */) = 0;
    virtual int GetOutputFlow(const QByteArray &mac, int *values /* [4] */) = 0;
    virtual int GetSampleRate(const QByteArray &mac, int *value) = 0;
    virtual int GetBitDepth(const QByteArray &mac, int *value) = 0;
    virtual int GetLatency(const QByteArray &mac, int *value) = 0;
    virtual int GetPortStatus(const QByteArray &mac, int *values /* [8] */, int option) = 0;
    virtual int GetMode(const QByteArray &mac, int *values /* [6] */) = 0;
    virtual int GetMuteStatus(const QByteArray &mac, unsigned char *mute, unsigned char *clockLocked,
                              QStringList *clockStates) = 0;
    virtual int GetPullUpDown(const QByteArray &mac, int *value) = 0;
};

// The real source: the controller facade of the main window's services.
// Every call fails with -1 while there is no controller or Dante support is
// off.
class CControllerDanteSource : public CDanteInfoSource
{
public:
    int GetDeviceName(const QByteArray &mac, QString *name) override;
    int GetManufacturerName(const QByteArray &mac, QString *manufacturer, QString *model) override;
    int GetInputFlow(const QByteArray &mac, int *values) override;
    int GetOutputFlow(const QByteArray &mac, int *values) override;
    int GetSampleRate(const QByteArray &mac, int *value) override;
    int GetBitDepth(const QByteArray &mac, int *value) override;
    int GetLatency(const QByteArray &mac, int *value) override;
    int GetPortStatus(const QByteArray &mac, int *values, int option) override;
    int GetMode(const QByteArray &mac, int *values) override;
    int GetMuteStatus(const QByteArray &mac, unsigned char *mute, unsigned char *clockLocked,
                      QStringList *clockStates) override;
    int GetPullUpDown(const QByteArray &mac, int *value) override;
};

#endif // DANTE_INFO_SOURCE_H
