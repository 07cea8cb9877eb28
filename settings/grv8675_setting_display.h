#ifndef GRV8675_SETTING_DISPLAY_H
#define GRV8675_SETTING_DISPLAY_H

// The settings window of one switch of the GRV8675 series (device-model table
// entries 14, 15, 16) and of the GRV6958 models, which share it. Two tabs,
// each a four-column table of fixed item rows: column 1 the item name,
// column 2 the current value as text, column 3 the button that changes it;
// header rows collapse or expand a section. The values come from the two
// records, which the window owns and guards with its one data mutex.
// The main window builds one, without parent, and keeps it for the program's
// life.

#include "setting_display_access.h"
#include "setting_records.h"
#include "setting_edit_host.h"

#include <QByteArray>
#include <QFontMetrics>
#include <QList>
#include <QMap>
#include <QMessageBox>
#include <QMutex>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <memory>

class QPushButton;
class QTableWidget;
namespace Ui {
class GRV8675SettingDisplayUi;
}

// The device information rows of the switch tab (rows 0 to 4), as the store
// and the snapshot manager hold them for the shown switch.
struct StSwitchDeviceTexts
{
    QString systemName;
    QString label;
    QString comment;
    bool snapshotEnabled = false;
    int energySaving = -1;
};

// The value text of a switch row (with its four leading blanks); false for a
// row without a value text. constructing: rows 0 to 4 and 68 to 74 are not
// drawn yet.
bool SwitchRowValueText(int row, const nowData_Switch &sw, const StSwitchDeviceTexts &device, bool constructing,
                        QString *text);
// The value text of a port row for port (from 1); false leaves the row as it
// is. rowName gets the new name of row 15 (empty otherwise); trunkCursor is
// the GRV6958 trunk rows' cursor that runs over rows 16 to 48.
struct StPortTextContext
{
    int port = 1;
    bool grv6958 = true;
    bool macKnown = false;      // false while no switch has been shown
    int frameCounterCount = 5;
    int *trunkCursor = nullptr;
};
bool PortRowValueText(int row, const nowData_Switch &sw, const nowData_Port &pd, const StPortTextContext &ctx,
                      QString *text, QString *rowName);

// Wrapping of value texts to a pixel width; a break continues with four
// blanks and prefix.
QString WrapTextOnce(const QFontMetrics &fm, int width, const QString &text, const QString &prefix);
QString WrapSwitchValueText(const QFontMetrics &fm, int width, const QString &text, const QString &prefix);
QString WrapPortValueText(const QFontMetrics &fm, int width, const QString &text, int item, const QString &prefix);

// The room a value text keeps free on the right of its column: values wrap
// at the column's width less this, and a column widened for its choices
// adds it.
constexpr int kSettingValueWrapMargin = 20;

class CGRV8675SettingDisplay : public QWidget, public CSettingDisplayAccess
{
    Q_OBJECT
public:
    explicit CGRV8675SettingDisplay(QWidget *parent = nullptr);
    ~CGRV8675SettingDisplay() override;

    // Refreshes the VLAN lists from the main window's registered VLAN list.
    void ReadVlanSettingFile();
    // The collapsed layout of a freshly opened switch.
    void ResetRowVisibility();
    void ClearSeriesMacList();
    void AddSeriesMac(const QByteArray &mac);
    QList<QByteArray> SeriesMacList() const { return m_seriesMacList; }
    void LockData() override;
    void UnlockData() override;

    // ---- Opening and closing (grv8675_setting_display_operation.cpp) ----
    // Opens the window for the switch mac: resets the records when it is
    // another switch than the one shown before, lays the rows out for its
    // model, starts one refresh thread and one settings thread for this
    // opening and the 100 ms redraw. The caller shows the window.
    void OpenSwitch(const QByteArray &mac);
    void OpenSettingWindow(const QByteArray &mac) { OpenSwitch(mac); }
    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    // The form's size is the smallest: a larger window gives its room to
    // the tab pages and their tables.
    void resizeEvent(QResizeEvent *event) override;
    void FitTabPage(QWidget *page);

public:

    // The item's editing screen, run in a local event loop; false when the
    // user cancelled or the window closed meanwhile.
    bool EditItem(int item, QVariant *result);
    bool EditMirroring(StMirroringAll *record);
    bool EditTagVlan(QVariant *result);
    void ShowChangingMessage(int item);
    QMessageBox::StandardButton ConfirmExecution(int item);
    void UpdateSwitchButtonState(int item);
    void UpdatePortButtonState(int item);
    void SetVlanSettingList(const QList<vlanData> &list);

    // ---- Accessors (the settings thread calls those of CSettingDisplayAccess
    // from its own thread; they answer from a copy taken at the opening) ----
    QByteArray GetMacAddress() const override;
    int GetModelKind(const QByteArray &mac) const override;
    int GetModelIndex() const override;
    int GetPortCount() const override;
    int GetCurrentPort() const override;
    int GetFrameCounterCount() const override;
    bool IsNeighbourPort(int port) const override;
    QList<QByteArray> GetSeriesMacList() const override;
    void RequestSeriesListUpdate() override;
    int GetSeriesPortCount(const QByteArray &mac) const override;
    bool GetPortVlanSetting(const QByteArray &mac, int *accessVlanIds, nowData_Port *ports, QString *text) override;
    QList<vlanData> GetDeleteVlanList() const override;
    void SetDeleteVlanList(const QList<vlanData> &list) override;
    void RefreshSeriesMacList() { RequestSeriesListUpdate(); }
    QList<vlanData> GetVlanList();
    // Copies of both records, taken together under the data lock (for
    // another screen).
    void CopyRecords(nowData_Switch *nowSwitch, nowData_Port *nowPort);
    QList<vlanData> GetCurrentPortVlanList();
    bool IsGRV6958Model(const QByteArray &mac) const;
    // 8 for device-model table entries 14 and 16, 24 for 15, else 0.
    int GetModelPortCount(const QByteArray &mac) const;
    bool IsPortActive(int port) const;
    // The smallest entry number 2..255 that no element uses; 0 when none is
    // free (entry 1 is the default VLAN's).
    static int GetFreeVlanEntryNumber(const QList<vlanData> &list);
    // The smallest VLAN ID 101..133 that the switch's VLAN list does not
    // hold; 0 when none is free.
    int GetFreeVlanId();
    bool QuerySeriesSwitch(const QByteArray &mac, int *a, int *b, int *c) const;
    static void SortVlanListById(QList<vlanData> *list) { SortVlanList(list); }
    static void ResetSwitchData(nowData_Switch *data);
    static void ResetPortData(nowData_Port *data);
    void SetDefaultSwitchData(nowData_Switch *data) const;
    void SetDefaultPortData(nowData_Port *data) const;

    static bool ContainsValue(int value, const int *values, int count) { return ::ContainsValue(value, values, count); }
    static void DscpValueToTypeClass(int value, int *type, int *dscpClass) { ::DscpValueToTypeClass(value, type, dscpClass); }
    static int RateCodeGroup(int code) { return ::RateCodeGroup(code); }

    // The item edit dialog (grv8675_setting_display_edit.cpp). Runs it for
    // item of the current tab, application-modal; true when the user
    // confirmed, with the packed value in *value.
    bool ExecSettingDialog(int item, QVariant *value);
    // Turns a packed port value into the settings thread's request for the
    // current port and emits execCommand_Port, or shows why it cannot.
    void SendPortEdit(int item, const QVariant &packed);
    // The window as the edit dialog and the settings thread see it.
    CSettingEditHost *EditHost();

signals:
    void FirmwareUpdate(QVariant, QByteArray);
    void MessageUpdate(QString);
    void execCommand_Switch(int, QVariant);
    void execCommand_Port(int, QVariant, bool, int);
    // The main window's part of an opening and a close: push the same-series
    // list (ClearSeriesMacList, AddSeriesMac), delete the agent settings
    // dialog.
    void SeriesListUpdateRequested();
    void SlaveSettingDialogDeleteRequested();
    // A request's result that came when its window had closed (or had been
    // opened again): the switch's MAC and the result text, for the main
    // window to show.
    void SettingResultAfterClose(QByteArray mac, QString text);

public slots:
    void updateMessage(const QString &text);
    void onButtonPortMirroringOpenClose();
    void onButtonVlanOpenClose();
    void onButtonMultipleVlanOpenClose();
    void onButtonTagVlanOpenClose();

    // The item buttons (grv8675_setting_display_actions.cpp).
    void onButtonChangeSwitchName();
    void onButtonChangedLabel();
    void onButtonChangedComment();
    void onButtonChangePSMode();
    void onButtonLoopDetect();
    void onButtonPortMirroring();
    void onButtonVlanNew();
    void onButtonVlanSetting();
    void onSiwtchButtonChange_LEDMode();
    void onSiwtchButtonChange_EEE();
    void onSiwtchButtonChange_FlowControl();
    void onSiwtchButtonChange_LoopDetect();
    void onSiwtchButtonChange_MirroringAll();
    void onSiwtchButtonChange_QoS();
    void onSiwtchButtonChange_IGMP();
    void onButtonResetFrameCount();
    void onButtonUpdateFW();
    void onButtonConfigSave();
    void onButtonConfigApply();
    void onButtonReboot();
    void onButtonInit();
    void onButtonBaseSetting();
    void onButtonDscpRemarking();
    void onButtonTagVlan();
    void onButtonMultiPleVlanJoined();
    void onButtonFrameCounter();
    void onButtonPoEClassSetting();
    void onButtonPoESupplySetting();

private slots:
    void listItemSelected();
    void timeout_GRV8675Config();
    void tabChanged(int index);

private:
    friend class TestSettingDisplay;
    friend class TestItemEditPort;
    friend class TestItemEditSwitch;
    friend class TestSettingsActions;
    friend class TestSettingsVlanActions;
    friend class TestTextFit;
    friend class CDisplayEditHost;

    void BuildSwitchTable();
    void BuildPortTable();
    void SetSwitchRowSpan(int row);
    void SetPortRowSpan(int row);
    void CreateSwitchRowButtons(int row);
    void CreatePortRowButtons(int row);
    void UpdateSwitchRowValue(int row);
    void UpdatePortRowValue(int row);
    void SetRowText(QTableWidget *table, int row, const QString &text, bool switchTable);
    QPushButton *AddRowButton(QTableWidget *table, int row, int column, const QString &caption, bool header);
    StSwitchDeviceTexts DeviceTexts() const;

    // Display operation (grv8675_setting_display_operation.cpp).
    enum StSectionId { SectionMirroring, SectionVlan, SectionMultipleVlan, SectionTagVlan };
    void ConnectSectionButtons();
    // Item actions (grv8675_setting_display_actions.cpp).
    void ConnectItemButtons();
    void ShowResult(int message);
    void EditLocalText(int item, void (*store)(const QByteArray &, const QString &));
    void SendSwitchRecord(int item, int titleItem);
    void SendSystemUse(int item, int nowData_Switch::*field);
    void EditAndSendPort(int item, int titleItem);
    void ApplyItemVisibility();
    void SetRowShown(QTableWidget *table, int row, bool shown);
    void ApplyFrameCounterRowRule();
    void ApplyPoeRowRule();
    void ApplyMirroringRowRule();
    void ApplyVlanRowRule();
    void ApplyMultipleVlanRowRule();
    void ApplyTagVlanRowRule();
    void ToggleSection(StSectionId id);
    void StopThreads(bool settingThreadToo);
    // Deletes the stopped threads of earlier openings once they have ended;
    // looks again every 100 ms while one still runs.
    void ReapThreads();
    void SetButtonEnabled(QPushButton *button, bool enabled);
    int MessageBoxTextWidth(const QString &text) const;

    struct StSection
    {
        QPushButton *button = nullptr;
        bool open = false;
    };

    Ui::GRV8675SettingDisplayUi *m_ui;
    int m_portCount = 0;
    int m_currentPort = 1;
    int m_frameCounterCount = 5;
    bool m_opened = false;
    // Closed since the last OpenSwitch: the close runs once.
    bool m_closed = false;
    nowData_Switch m_switchData;
    nowData_Port m_portData;
    QByteArray m_mac = QByteArrayLiteral("0");
    int m_modelNo = 0;
    QMutex m_dataMutex;
    QTimer m_timer;
    QWidget *m_tagVlanScreen = nullptr;
    QWidget *m_mirroringScreen = nullptr;
    QWidget *m_editDialog = nullptr;
    QObject *m_updateThread = nullptr;
    QObject *m_settingThread = nullptr;
    StSection m_sectionMirroring;
    StSection m_sectionVlan;
    StSection m_sectionTagVlan;
    StSection m_sectionMultipleVlan;
    QMessageBox m_messageBox;
    QString m_baseTitle;
    int m_rateUnit = 3;
    QList<QByteArray> m_seriesMacList;
    bool m_constructing = true;
    QMap<int, QPushButton *> m_switchButtons;
    QMap<int, QPushButton *> m_portButtons;
    QPushButton *m_vlanNewButton = nullptr;   // "新規" of the VLAN ID row
    QList<vlanData> m_vlanWork;
    StMirroringAll m_mirroringWork;

    // Value texts: the last text per row, base row heights, GRV6958 trunk cursor.
    QMap<int, QString> m_switchTextCache;
    QMap<int, QString> m_portTextCache;
    int m_switchBaseHeight = -1;
    int m_portBaseHeight = -1;
    int m_trunkCursor = 0;

    std::unique_ptr<CSettingEditHost> m_editHost;
    // What the accessors answer other threads: a copy of the shown switch,
    // taken at each opening and port change, under its own lock (a leaf lock,
    // never held while another is taken).
    struct StShown
    {
        QByteArray mac;
        int modelNo = 0;
        int portCount = 0;
        int frameCounterCount = 0;
        int currentPort = 1;
        QList<QByteArray> seriesMacs;
        QList<vlanData> deleteVlans;
    };
    mutable QMutex m_shownMutex;
    StShown m_shown;
    // The opening the records belong to (under m_dataMutex): a refresh pass
    // of an earlier opening stores nothing.
    int m_openingSerial = 0;
    bool m_tabConnected = false;
    bool m_reapScheduled = false;
};

#endif // GRV8675_SETTING_DISPLAY_H
