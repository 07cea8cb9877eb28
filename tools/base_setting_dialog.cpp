/*
 * Lets the user edit nine bounded integers, two polling switches, a paper size and a comparison
 * flag, and blocks OK while a number is unacceptable. A table keyed by EKey ties each edit to its
 * default, range and validity bit. Showing the dialog copies the members into the widgets; text
 * and toggle handlers then keep m_validBits in step, and the OK button follows those bits. Only a
 * successful accept() writes the widgets back to the members behind the getters, so cancelling
 * leaves them as they were.
 */
#include "base_setting_dialog.h"

#include "tzn_standard_c_lib.h"

#include <QEvent>
#include <QIntValidator>

namespace {
// Keys into m_limits, not bit positions: kSlaveInterval is 0 but owns bit 0x002, while kLossCount
// is 1 and owns 0x001.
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
} // namespace

BaseSettingDialog::BaseSettingDialog(int timeIntervalSlave, int numLossSlave, bool funcStatus, bool bandwidthUsage,
                                     int funcStatusInterval, int bandwidthUsageInterval, int timeIntervalTermInfo,
                                     int timeIntervalExecution, int timeWaitResponce, int numDownDetect,
                                     int timeStopPoe, bool snapshotDeviceCompare, int wholeMapPrintSize,
                                     QWidget *parent)
    : QDialog(parent)
    , m_funcStatusChecked(funcStatus)
    , m_bandwidthUsageChecked(bandwidthUsage)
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
    // Has to come first: it creates the edits whose pointers go into the table below, and it also
    // joins the slots named after form objects. Those slots look up m_limits, so no edit's text
    // may change until the table is filled.
    ui.setupUi(this);

    // key: edit, default, minimum, maximum, validity bit
    m_limits.insert(kSlaveInterval, {ui.lineEditTimeIntervalSlave, 3, 2, 10, 0x002});
    // Each entry needs a bit of its own. The nine bits 0x001 to 0x100 add up to 0x1FF, which is
    // kAllValid; an added entry needs a new bit, a wider kAllValid and a handler that judges it.
    m_limits.insert(kLossCount, {ui.lineEditNumLossSlave, 3, 2, 10, 0x001});
    m_limits.insert(kFuncStatus, {ui.lineEditFuncStatus, 10, 3, 300, 0x080});
    m_limits.insert(kBandwidthUsage, {ui.lineEditBandwidthUsage, 3, 3, 300, 0x100});
    m_limits.insert(kTermInfo, {ui.lineEditTimeIntervalTermlInfo, 1800, 10, 86400, 0x004});
    m_limits.insert(kExecution, {ui.lineEditTimeIntervalExecution, 10, 1, 1800, 0x008});
    m_limits.insert(kWaitResponse, {ui.lineEditTimeWaitResponce, 1, 1, 60, 0x010});
    m_limits.insert(kDownDetect, {ui.lineEditNumDownDetect, 3, 1, 100, 0x020});
    m_limits.insert(kStopPoe, {ui.lineEditTimeStopPoe, 5, 1, 60, 0x040});
    // Walks the table, so it must follow the last insert; an entry added later would get neither a
    // range check nor the refill of an empty edit.
    SetupValidators();

    // The paper sizes are names, not texts to translate.
    ui.comboBoxWholeMapPrintSize->addItem(QStringLiteral("A4"), 0);
    // The data of each item equals its row. showEvent() looks up a row by the stored size and uses
    // the data found there as the row to select, so a size survives the round trip only while the
    // two agree.
    ui.comboBoxWholeMapPrintSize->addItem(QStringLiteral("A6"), 1);

    connect(ui.checkBoxFuncStatus, &QCheckBox::toggled, this, &BaseSettingDialog::on_checkBoxFuncStatus);
    connect(ui.checkBoxBandwidthUsage, &QCheckBox::toggled, this, &BaseSettingDialog::on_checkBoxBandwidthUsage);
    connect(ui.lineEditTimeIntervalTermlInfo, &QLineEdit::textChanged, this,
            &BaseSettingDialog::on_lineEditTimeIntervalTermInfo_textChanged);
    connect(ui.pushButtonOK, &QPushButton::clicked, this, &BaseSettingDialog::accept);
    connect(ui.pushButtonCancel, &QPushButton::clicked, this, &BaseSettingDialog::reject);
}

BaseSettingDialog::~BaseSettingDialog() = default;

void BaseSettingDialog::SetupValidators()
{
    for (const StEditLimit &limit : qAsConst(m_limits)) {
        // setValidator() does not take ownership; the dialog as parent deletes the validator. The
        // validator still lets unfinished input stand, such as "1" on the way to "10" in a range
        // of 3 to 300, which is why the validity bits are needed as well.
        limit.edit->setValidator(new QIntValidator(limit.minimum, limit.maximum, this));
        limit.edit->installEventFilter(this);
    }
}

// Only empty text is replaced. A number out of range stays for the user to correct, and its
// cleared bit keeps OK disabled meanwhile.
bool BaseSettingDialog::RestoreDefaultIfEmpty(QObject *edit)
{
    for (const StEditLimit &limit : qAsConst(m_limits)) {
        if (limit.edit != edit)
            continue;
        if (!limit.edit->text().isEmpty())
            return false;
        // The edit's text handler brings the validity bit along.
        limit.edit->setText(QString::number(limit.defaultValue));
        return true;
    }
    return false;
}

bool BaseSettingDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut)
        RestoreDefaultIfEmpty(watched);
    // False lets the edit go on to handle the event itself, including the loss of focus just seen.
    return false;
}

// Runs at each show and reloads the widgets from the members, so text left over from a cancelled
// round is dropped.
void BaseSettingDialog::showEvent(QShowEvent *event)
{
    OutputDebugLog(QStringLiteral("BaseSettingDialog::showEvent"));
    // setText() bypasses the validator, so a stored value out of range is shown as it is. An
    // interval of 1 against the range 2 to 10 clears bit 0x002, leaving at most 0x1FD, and OK
    // stays disabled until it is corrected.
    ui.lineEditTimeIntervalSlave->setText(QString::number(m_timeIntervalSlave));
    ui.lineEditNumLossSlave->setText(QString::number(m_numLossSlave));

    // An interval whose polling is off shows its default, greyed out.
    ui.checkBoxFuncStatus->setChecked(m_funcStatus);
    ui.lineEditFuncStatus->setEnabled(m_funcStatus);
    ui.lineEditFuncStatus->setText(
        QString::number(m_funcStatus ? m_funcStatusInterval : m_limits.value(kFuncStatus).defaultValue));
    ui.checkBoxBandwidthUsage->setChecked(m_bandwidthUsage);
    ui.lineEditBandwidthUsage->setEnabled(m_bandwidthUsage);
    ui.lineEditBandwidthUsage->setText(
        QString::number(m_bandwidthUsage ? m_bandwidthUsageInterval : m_limits.value(kBandwidthUsage).defaultValue));

    ui.lineEditTimeIntervalTermlInfo->setText(QString::number(m_timeIntervalTermInfo));
    ui.lineEditTimeIntervalExecution->setText(QString::number(m_timeIntervalExecution));
    ui.lineEditTimeWaitResponce->setText(QString::number(m_timeWaitResponce));
    ui.lineEditNumDownDetect->setText(QString::number(m_numDownDetect));
    ui.lineEditTimeStopPoe->setText(QString::number(m_timeStopPoe));
    ui.checkBoxDevice->setChecked(m_snapshotDeviceCompare);

    // A size with no item reads as data 0: the first item, A4.
    QComboBox *sizes = ui.comboBoxWholeMapPrintSize;
    sizes->setCurrentIndex(sizes->itemData(m_wholeMapPrintSize, Qt::UserRole).toInt());

    // A box already in the state given emits no toggled: judge both here too,
    // so that the bits follow the shown values in every case.
    Jdg_FuncStatus_Changed(m_funcStatusChecked);
    Jdg_BandwidthUsage_Changed(m_bandwidthUsageChecked);
    QDialog::showEvent(event);
}

void BaseSettingDialog::JudgePlainEdit(int key, const char *handler)
{
    OutputDebugLog(QStringLiteral("BaseSettingDialog::%1").arg(QLatin1String(handler)));
    // The key must be in the table: value() answers an unknown key with an entry whose edit is
    // null, and the next step dereferences it.
    const StEditLimit limit = m_limits.value(key);
    if (limit.edit->hasAcceptableInput())
        m_validBits |= limit.validBit;
    else
        m_validBits &= ~limit.validBit;
    UpdateOkButton();
}

// The text argument is ignored because the edit is read through the table. Renaming this slot or
// its form object breaks the join by name without a compile error, and the bit would no longer
// follow the text.
void BaseSettingDialog::on_lineEditTimeIntervalSlave_textChanged(const QString &)
{
    JudgePlainEdit(kSlaveInterval, "on_lineEditTimeIntervalSlave_textChanged");
}

void BaseSettingDialog::on_lineEditNumLossSlave_textChanged(const QString &)
{
    JudgePlainEdit(kLossCount, "on_lineEditNumLossSlave_textChanged");
}

void BaseSettingDialog::on_lineEditTimeIntervalTermInfo_textChanged(const QString &)
{
    JudgePlainEdit(kTermInfo, "on_lineEditTimeIntervalTermInfo_textChanged");
}

void BaseSettingDialog::on_lineEditTimeIntervalExecution_textChanged(const QString &)
{
    JudgePlainEdit(kExecution, "on_lineEditTimeIntervalExecution_textChanged");
}

void BaseSettingDialog::on_lineEditTimeWaitResponce_textChanged(const QString &)
{
    JudgePlainEdit(kWaitResponse, "on_lineEditTimeWaitResponce_textChanged");
}

void BaseSettingDialog::on_lineEditNumDownDetect_textChanged(const QString &)
{
    JudgePlainEdit(kDownDetect, "on_lineEditNumDownDetect_textChanged");
}

void BaseSettingDialog::on_lineEditTimeStopPoe_textChanged(const QString &)
{
    JudgePlainEdit(kStopPoe, "on_lineEditTimeStopPoe_textChanged");
}

void BaseSettingDialog::on_checkBoxFuncStatus(bool checked)
{
    OutputDebugLog(QStringLiteral("BaseSettingDialog::on_checkBoxFuncStatus"));
    // Kept apart from m_funcStatus, which holds the accepted state: this one follows the box, so
    // that later text changes are judged by what is ticked now.
    m_funcStatusChecked = checked;
    Jdg_FuncStatus_Changed(checked);
}

void BaseSettingDialog::on_lineEditFuncStatus_textChanged(const QString &)
{
    OutputDebugLog(QStringLiteral("BaseSettingDialog::on_lineEditFuncStatus_textChanged"));
    Jdg_FuncStatus_Changed(m_funcStatusChecked);
}

void BaseSettingDialog::Jdg_FuncStatus_Changed(bool checked)
{
    OutputDebugLog(QStringLiteral("BaseSettingDialog::Jdg_FuncStatus_Changed"));
    JudgeSwitchedEdit(kFuncStatus, checked);
}

void BaseSettingDialog::on_checkBoxBandwidthUsage(bool checked)
{
    OutputDebugLog(QStringLiteral("BaseSettingDialog::on_checkBoxBandwidthUsage"));
    m_bandwidthUsageChecked = checked;
    Jdg_BandwidthUsage_Changed(checked);
}

void BaseSettingDialog::on_lineEditBandwidthUsage_textChanged(const QString &)
{
    OutputDebugLog(QStringLiteral("BaseSettingDialog::on_lineEditBandwidthUsage_textChanged"));
    Jdg_BandwidthUsage_Changed(m_bandwidthUsageChecked);
}

void BaseSettingDialog::Jdg_BandwidthUsage_Changed(bool checked)
{
    OutputDebugLog(QStringLiteral("BaseSettingDialog::Jdg_BandwidthUsage_Changed"));
    JudgeSwitchedEdit(kBandwidthUsage, checked);
}

// With bandwidth polling on, "2" is below the minimum of 3, so bit 0x100 is cleared and OK goes
// grey. Unticking the box sets the bit again whatever the text, and ticking it once more judges
// the same text anew.
void BaseSettingDialog::JudgeSwitchedEdit(int key, bool checked)
{
    const StEditLimit limit = m_limits.value(key);
    limit.edit->setEnabled(checked);
    // An interval whose polling is off is always acceptable; its text stays.
    if (!checked || limit.edit->hasAcceptableInput())
        m_validBits |= limit.validBit;
    else
        m_validBits &= ~limit.validBit;
    UpdateOkButton();
}

void BaseSettingDialog::UpdateOkButton()
{
    // The comparison is for equality, so a single missing bit disables OK. The bits start at 0,
    // which means each input must have been judged once before OK can be enabled.
    ui.pushButtonOK->setEnabled(m_validBits == kAllValid);
}

void BaseSettingDialog::accept()
{
    OutputDebugLog(QStringLiteral("BaseSettingDialog::accept"));
    // Every input is checked, not only the three the OK button's state
    // leaves open: an accept from the keyboard or a caller must not hand a
    // value out of range to the window.
    if (m_validBits != kAllValid)
        return;
    // toInt() needs no check of its own here, since a set bit means acceptable text, except for an
    // interval that is switched off.
    auto value = [this](int key) { return m_limits.value(key).edit->text().toInt(); };
    m_timeIntervalSlave = value(kSlaveInterval);
    m_numLossSlave = value(kLossCount);
    m_funcStatus = ui.checkBoxFuncStatus->isChecked();
    // The switch is stored first because it decides whether the text is read at all: while off,
    // the edit may be empty or out of range. The 0 stored then is not shown again; the next show
    // displays the default, 10.
    m_funcStatusInterval = m_funcStatus ? value(kFuncStatus) : 0;
    m_bandwidthUsage = ui.checkBoxBandwidthUsage->isChecked();
    m_bandwidthUsageInterval = m_bandwidthUsage ? value(kBandwidthUsage) : 0;
    m_timeIntervalTermInfo = value(kTermInfo);
    m_timeIntervalExecution = value(kExecution);
    m_timeWaitResponce = value(kWaitResponse);
    m_numDownDetect = value(kDownDetect);
    m_timeStopPoe = value(kStopPoe);
    m_snapshotDeviceCompare = ui.checkBoxDevice->isChecked();
    m_wholeMapPrintSize = ui.comboBoxWholeMapPrintSize->currentData(Qt::UserRole).toInt();
    // Comes last because it closes the dialog and emits accepted(), and receivers calling the
    // getters must find the new values.
    QDialog::accept();
}
