/*
 * Lets the user choose one sniffer port and one monitored port with its direction, and turns that
 * choice into a mirroring record. The constructor builds both tables, connects their widgets and
 * only then loads the current record, so loading runs through the same handlers as a user's click.
 * Those handlers move the single checked row, lock the row used as sniffer and switch the OK
 * button. Closing the window quits the event loop passed in, and GetSettingData yields a record
 * only if OK was confirmed. Combo indexes equal port numbers, while table rows are one less.
 */
#include "grv8675_setting_mirroring.h"
#include "ui_grv8675_setting_mirroring.h"

#include "setting_common.h"
#include "setting_confirm_box.h"
#include "tzn_standard_c_lib.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>

#include <algorithm>

namespace {

// The colours carry no rule for the disabled state, so SetOkEnabled has to swap the whole sheet
// whenever it changes the button.
const QString kEnabledStyle = QStringLiteral(
    "color: white; background-color: rgb(0, 0, 127);\tborder-style: outset; border-width: 2px; "
    "border-radius: 5px; border-color: beige; min-width: 4em; min-height: 2em;");
const QString kDisabledStyle = QStringLiteral(
    "color: gray; background-color: lightgray;\tborder-style: outset; border-width: 2px; "
    "border-radius: 5px; border-color: beige; min-width: 4em; min-height: 2em;");
const QColor kGrey(240, 240, 240);

// NoItemFlags leaves the cell unselectable, uneditable and disabled; the explicit black keeps its
// text from being drawn in the disabled colour.
QTableWidgetItem *FixedItem(const QString &text, const QColor &background)
{
    auto *item = new QTableWidgetItem(text);
    item->setForeground(Qt::black);
    item->setBackground(background);
    item->setFlags(Qt::NoItemFlags);
    return item;
}

// The column count comes from widths, so labels should have the same length. The count must be set
// first, because header labels are applied only to columns that already exist.
void SetUpColumns(QTableWidget *table, const QList<int> &widths, const QStringList &labels, bool headerShown)
{
    table->setColumnCount(widths.size());
    // Column 0 is a 1-pixel margin: the header's minimum would widen it.
    table->horizontalHeader()->setMinimumSectionSize(1);
    table->setHorizontalHeaderLabels(labels);
    for (int c = 0; c < widths.size(); ++c)
        table->setColumnWidth(c, widths.at(c));
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->horizontalHeader()->setSectionsClickable(false);
    table->horizontalHeader()->setVisible(headerShown);
}

} // namespace

CGRV8675SettingMirroring::CGRV8675SettingMirroring(QEventLoop *loop, const nowData_Switch &nowSwitch,
                                                   const nowData_Port &nowPort, CSettingEditHost *display)
    : QWidget(nullptr)
    , m_ui(new Ui::GRV8675SettingUi_SwitchMirroring)
    , m_switchData(nowSwitch)
    , m_portData(nowPort)
    , m_display(display)
    , m_loop(loop)
{
    // setupUi creates the widgets that all later steps reach through m_ui, so it has to come
    // first.
    m_ui->setupUi(this);
    setWindowTitle(m_display ? m_display->GetWindowTitle() : QString());
    // The widget filters its own events; without this, eventFilter would not see the Close event
    // and the waiting loop would not be ended.
    installEventFilter(this);

    const CGRV8675SettingCommon texts;
    m_ui->itemLabel->setText(texts.getItemNameTableSwitch(72));
    m_ui->tableWidget_SnifferTarget->show();
    m_ui->tableWidget_MonitoringPortInfo->show();

    // The order matters: this call sets m_rows, the next one fills m_radio and m_direction, and
    // both must exist before the handlers are connected and the current record is loaded. Sizes
    // are adjusted last because they depend on the finished rows.
    createSnifferTable();
    createMonitoringPortInfoTable();
    ConnectMirroringWidgets();
    SetCurrentMirroring();
    AdjustTableSize();

    connect(m_ui->settingOK, &QPushButton::clicked, this, &CGRV8675SettingMirroring::onSettingOkSlot);
    connect(m_ui->settingCancel, &QPushButton::clicked, this, &CGRV8675SettingMirroring::onSettingCancelSlot);
}

CGRV8675SettingMirroring::~CGRV8675SettingMirroring()
{
    // The combos and radio buttons are not deleted here, as they belong to cell widgets owned by
    // the tables. m_msgBox is null if the Close handler has already deleted it, which delete
    // accepts.
    delete m_msgBox;
    delete m_ui;
}

// Limits the port count to 0..kMaxRows, so that a row index always fits m_radio and m_direction.
// No display gives 0 rows. The function argument only names the caller in the log.
int CGRV8675SettingMirroring::RowCount(const char *function) const
{
    int n = m_display ? m_display->GetPortCount() : 0;
    if (n > kMaxRows) {
        OutputDebugLog(QStringLiteral("%1()[%2] maxPort is Over : %3")
                           .arg(QLatin1String(function)).arg(__LINE__).arg(n));
        n = kMaxRows;
    }
    return std::max(n, 0);
}

void CGRV8675SettingMirroring::createSnifferTable()
{
    QTableWidget *table = m_ui->tableWidget_SnifferTarget;
    // Both tables total 654 pixels, and 1 + 180 here equals 1 + 63 + 117 in the monitoring table,
    // so the last columns of the two start at the same x.
    SetUpColumns(table, {1, 180, 473}, {QString(), tr("スニファポート"), QString()}, false);
    table->setRowCount(1);
    table->setItem(0, 0, FixedItem(QString(), kGrey));
    table->setItem(0, 1, FixedItem(tr("スニファポート"), kGrey));
    table->setItem(0, 2, FixedItem(QString(), Qt::white));
    table->setRowHeight(0, table->rowHeight(0) + 2);

    m_rows = RowCount("CGRV8675SettingMirroring::createSnifferTable");
    const CGRV8675SettingCommon texts;
    auto *cell = new QWidget();
    cell->setStyleSheet(QStringLiteral("background: white;"));
    auto *layout = new QHBoxLayout(cell);
    layout->setContentsMargins(15, 0, 15, 0);
    m_snifferCombo = new QComboBox(cell);
    // Entry 0 stands for mirroring not in use, and the ports follow from 1, so the current index
    // can be used directly as the sniffer port. Port 3 takes text 12 and lands at index 3.
    m_snifferCombo->addItem(texts.getSystemUseSettingString(0));
    for (int port = 1; port <= m_rows; ++port)
        m_snifferCombo->addItem(texts.getItemNameTableSwitch(9 + port));
    m_snifferCombo->setStyleSheet(SettingComboStyle());
    m_snifferCombo->setContentsMargins(15, 0, 0, 0);
    layout->addWidget(m_snifferCombo);
    table->setCellWidget(0, 2, cell);
    m_snifferCombo->setCurrentIndex(0);
}

void CGRV8675SettingMirroring::createMonitoringPortInfoTable()
{
    QTableWidget *table = m_ui->tableWidget_MonitoringPortInfo;
    SetUpColumns(table, {1, 63, 117, 473}, {QString(), QString(), tr("監視ポート"), tr("監視方向")}, true);
    const int n = RowCount("CGRV8675SettingMirroring::createMonitoringPortInfoTable");
    table->setRowCount(n);
    const CGRV8675SettingCommon texts;
    const QStringList directions = {texts.getMirroringString(0), texts.getMirroringString(1),
                                    texts.getMirroringString(2)};
    for (int i = 0; i < n; ++i) {
        table->setItem(i, 0, FixedItem(QString(), kGrey));
        table->setItem(i, 1, FixedItem(QString(), Qt::white));
        table->setItem(i, 2, FixedItem(QStringLiteral("    %1").arg(i + 1), Qt::white));
        table->setItem(i, 3, FixedItem(QString(), Qt::white));
        table->setRowHeight(i, table->rowHeight(i) + 2);

        // Each radio button gets its own parent widget, so Qt's automatic exclusion, which works
        // among siblings, does not link the rows. MonitoringPortToggled does that instead.
        auto *radioCell = new QWidget();
        radioCell->setStyleSheet(QStringLiteral("background: white;"));
        auto *radioLayout = new QHBoxLayout(radioCell);
        radioLayout->setAlignment(Qt::AlignCenter);
        m_radio[i] = new QRadioButton(QString(), radioCell);
        m_radio[i]->setStyleSheet(SettingBlackTextStyle());
        radioLayout->addWidget(m_radio[i]);
        table->setCellWidget(i, 1, radioCell);

        auto *comboCell = new QWidget();
        comboCell->setStyleSheet(QStringLiteral("background: white;"));
        auto *comboLayout = new QHBoxLayout(comboCell);
        comboLayout->setContentsMargins(15, 0, 15, 0);
        m_direction[i] = new QComboBox(comboCell);
        // The position in this list is the direction value itself: it is stored and loaded as the
        // combo index, so the order of the strings must not change.
        m_direction[i]->addItems(directions);
        m_direction[i]->setStyleSheet(SettingComboStyle());
        m_direction[i]->setContentsMargins(15, 0, 0, 0);
        comboLayout->addWidget(m_direction[i]);
        table->setCellWidget(i, 3, comboCell);
        m_direction[i]->setCurrentIndex(0);
    }
}

void CGRV8675SettingMirroring::ConnectMirroringWidgets()
{
    connect(m_snifferCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CGRV8675SettingMirroring::onSnifaportTargetChanged);
    // Walks the whole array and skips the slots that got no button. The lambda copies i, so each
    // button keeps reporting its own row.
    for (int i = 0; i < kMaxRows; ++i) {
        if (m_radio[i])
            connect(m_radio[i], &QRadioButton::toggled, this, [this, i](bool checked) { MonitoringPortToggled(i, checked); });
    }
}

// Puts the switch's record into the widgets, using only the first group and the first port in it.
// Values outside the table are logged and leave the widget as it was.
void CGRV8675SettingMirroring::SetCurrentMirroring()
{
    const StMirroringAll now = m_switchData.MirroringAll();
    if (now.use == 0) {
        m_snifferCombo->setCurrentIndex(0);
        if (m_radio[0])
            m_radio[0]->setChecked(true);
        // The combo already stands at 0 after creation, so setting 0 again emits no signal; the
        // handler is called directly to grey out the rows.
        onSnifaportTargetChanged(0);
        return;
    }
    if (now.groups.isEmpty())
        return;
    // Ports come from the switch: only those with a row are shown.
    const StMirroringGroup &group = now.groups.first();
    if (group.snifferPort >= 0 && group.snifferPort <= m_rows) {
        // This fires onSnifaportTargetChanged, which disables the direction combos of unchecked
        // rows; checking the radio button below then enables the one that belongs to the monitored
        // port.
        m_snifferCombo->setCurrentIndex(group.snifferPort);
    } else {
        OutputDebugLog(QStringLiteral("CGRV8675SettingMirroring::SetCurrentMirroring sniffer port %1 out of 1..%2 ignored")
                           .arg(group.snifferPort).arg(m_rows));
    }
    if (group.portCount == 0) {
        if (m_radio[0]) {
            m_radio[0]->setChecked(true);
            m_direction[0]->setCurrentIndex(0);
        }
    } else if (!group.ports.isEmpty()) {
        const StMirroringPort &port = group.ports.first();
        // Ports count from 1 and rows from 0, so port 5 selects row 4. A direction outside the
        // combo's entries leaves the first entry selected.
        if (port.port >= 1 && port.port <= m_rows) {
            m_radio[port.port - 1]->setChecked(true);
            if (port.direction >= 0 && port.direction < m_direction[port.port - 1]->count())
                m_direction[port.port - 1]->setCurrentIndex(port.direction);
        } else {
            OutputDebugLog(QStringLiteral("CGRV8675SettingMirroring::SetCurrentMirroring monitored port %1 out of 1..%2 ignored")
                               .arg(port.port).arg(m_rows));
        }
    }
}

// Returns 0 both when the first row is checked and when no row is, so callers always get a usable
// index but cannot tell the two apart.
int CGRV8675SettingMirroring::LastCheckedRow() const
{
    int last = 0;
    for (int i = 0; i < kMaxRows; ++i) {
        if (m_radio[i] && m_radio[i]->isChecked())
            last = i;
    }
    return last;
}

void CGRV8675SettingMirroring::SetOkEnabled(bool enabled)
{
    m_ui->settingOK->setEnabled(enabled);
    m_ui->settingOK->setStyleSheet(enabled ? kEnabledStyle : kDisabledStyle);
}

void CGRV8675SettingMirroring::MonitoringPortToggled(int row, bool checked)
{
    // The setChecked calls below would emit toggled and re-enter this method for other rows, so
    // the signals of all rows are held back meanwhile.
    for (int i = 0; i < m_rows; ++i)
        m_radio[i]->blockSignals(true);
    if (checked) {
        for (int i = 0; i < m_rows; ++i) {
            m_radio[i]->setChecked(i == row);
            m_direction[i]->setEnabled(i == row);
        }
    } else {
        // The monitored port cannot be unchecked, only moved to another row.
        m_radio[row]->setChecked(true);
    }
    for (int i = 0; i < m_rows; ++i)
        m_radio[i]->blockSignals(false);

    const int s = m_snifferCombo->currentIndex();
    const int m = LastCheckedRow();
    // With sniffer port 3 and row 0 checked, 3 differs from 0 + 1 and OK is enabled. On a clash
    // the button keeps its present state.
    if (!(s != 0 && s == m + 1))
        SetOkEnabled(true);
}

// Expects the same port count as when the tables were built, since it uses the row widgets without
// a null test. A port locks its own row and leaves only the checked row's direction editable;
// index 0 locks every row.
void CGRV8675SettingMirroring::onSnifaportTargetChanged(int index)
{
    const int n = RowCount("CGRV8675SettingMirroring::onSnifaportTargetChanged");
    int m = 0;
    if (index >= 1 && index <= n) {
        for (int i = 0; i < n; ++i)
            m_radio[i]->blockSignals(true);
        for (int i = 0; i < n; ++i) {
            m_radio[i]->setEnabled(true);
            m_direction[i]->setEnabled(true);
            if (m_radio[i]->isChecked())
                m = i;
        }
        m_radio[index - 1]->setEnabled(false);
        m_direction[index - 1]->setEnabled(false);
        for (int i = 0; i < n; ++i) {
            if (i != m)
                m_direction[i]->setEnabled(false);
        }
        for (int i = 0; i < n; ++i)
            m_radio[i]->blockSignals(false);
    } else {
        for (int i = 0; i < n; ++i) {
            m_radio[i]->setEnabled(false);
            m_direction[i]->setEnabled(false);
            if (m_radio[i]->isChecked())
                m = i;
        }
    }
    if (index == 0)
        return;
    // A port cannot monitor itself: sniffer port 3 with row 2 checked gives 3 against 2 + 1, so OK
    // is greyed until either choice moves.
    SetOkEnabled(index != m + 1);
}

// Reads the widgets without regard to m_accepted. Sniffer index 3, row 4 checked and direction
// index 1 give use 1, sniffer port 3 and a single monitored port 5 with direction 1. Index 0 gives
// use 0 and no groups.
StMirroringAll CGRV8675SettingMirroring::GetMirroringInputData() const
{
    const int m = LastCheckedRow();
    StMirroringAll record{0, {}};
    const int s = m_snifferCombo->currentIndex();
    if (s == 0)
        return record;
    record.use = 1;
    StMirroringGroup group;
    group.snifferPort = s;
    group.portCount = 1;
    group.ports.append(StMirroringPort{m + 1, m_direction[m] ? m_direction[m]->currentIndex() : 0});
    record.groups.append(group);
    return record;
}

// Returns false and leaves out untouched unless OK was confirmed. A negative use in the received
// record marks one that was never read.
bool CGRV8675SettingMirroring::GetSettingData(StMirroringAll &out) const
{
    if (!m_accepted)
        return false;
    out = GetMirroringInputData();
    if (out.use == 0) {
        const StMirroringAll received = m_switchData.MirroringAll();
        // A record that was never read is not switched off on a guess: the
        // screen opened with "使用しない" only because it knew nothing.
        if (received.use < 0)
            out = received;
        else
            out = StMirroringAll{0, {}};
    }
    return true;
}

void CGRV8675SettingMirroring::onSettingOkSlot()
{
    // Any other answer keeps the screen open with its choices. Since OK and cancel both end in
    // close(), m_accepted is the only thing that tells them apart afterwards.
    if (ShowSettingConfirmMessage() == QMessageBox::Ok) {
        m_accepted = true;
        close();
    }
}

void CGRV8675SettingMirroring::onSettingCancelSlot()
{
    close();
}

// The text is built from GetMirroringInputData because GetSettingData returns nothing before
// m_accepted is set.
int CGRV8675SettingMirroring::ShowSettingConfirmMessage()
{
    const CGRV8675SettingCommon texts;
    return ExecSettingConfirmation(&m_msgBox, m_ui->itemLabel->text(),
                                   texts.getMessageTable(14) + texts.getOtherStringTable(SETTING_TEXT_LINE_BREAK)
                                       + texts.getMessageTable(16),
                                   texts.getMirroringSettingString(GetMirroringInputData()),
                                   texts.getOtherStringTable(22));
}

void CGRV8675SettingMirroring::AdjustTableSize()
{
    QTableWidget *sniffer = m_ui->tableWidget_SnifferTarget;
    QTableWidget *monitor = m_ui->tableWidget_MonitoringPortInfo;
    bool heightChanged = false;
    // One row height times the row count is enough because every row is created with the same
    // height.
    const int hs = sniffer->rowHeight(0) * sniffer->rowCount();
    if (hs < sniffer->height()) {
        sniffer->setFixedHeight(hs + 1);
        QRect g = monitor->geometry();
        // setTop moves the upper edge and keeps the bottom, so the monitoring table grows by the
        // space gained. With y 100 and hs 32 the sniffer table ends at 132 and this one starts at
        // 150.
        g.setTop(sniffer->y() + hs + 18);
        monitor->setGeometry(g);
        heightChanged = true;
    }
    const bool snifferNarrowed = !sniffer->verticalScrollBar()->isVisible();
    if (snifferNarrowed)
        sniffer->setFixedWidth(sniffer->width() - 16);
    // rowHeight(0) is asked for only if a row exists; an empty table counts just the 26 pixels.
    // Eight rows of 32 give 282.
    const int hm = (monitor->rowCount() > 0 ? monitor->rowHeight(0) * monitor->rowCount() : 0) + 26;
    if (hm < monitor->height()) {
        monitor->setFixedHeight(hm + 1);
        heightChanged = true;
    }
    const bool monitorNarrowed = !monitor->verticalScrollBar()->isVisible();
    if (monitorNarrowed)
        monitor->setFixedWidth(monitor->width() - 16);
    if (heightChanged) {
        // bottom() is the last pixel inside the table, so adding 11 leaves a gap of 10. The window
        // height below uses the same sum on the moved button, so the buttons must be moved first.
        const int top = monitor->geometry().bottom() + 11;
        for (QPushButton *button : {m_ui->settingOK, m_ui->settingCancel})
            button->move(button->x(), top);
        setFixedHeight(m_ui->settingOK->geometry().bottom() + 11);
    }
    if (snifferNarrowed && monitorNarrowed) {
        for (QPushButton *button : {m_ui->settingOK, m_ui->settingCancel})
            button->move(button->x() - 18, button->y());
        setFixedWidth(width() - 18);
    }
}

// Runs before the widget's own handling of Close, whichever way the window is closed, and so is
// the single place where the loop is released.
bool CGRV8675SettingMirroring::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::Close) {
        if (m_msgBox) {
            m_msgBox->close();
            delete m_msgBox;
            // Cleared so that the destructor does not delete the box a second time.
            m_msgBox = nullptr;
        }
        disconnect(m_ui->settingOK, &QPushButton::clicked, this, &CGRV8675SettingMirroring::onSettingOkSlot);
        disconnect(m_ui->settingCancel, &QPushButton::clicked, this, &CGRV8675SettingMirroring::onSettingCancelSlot);
        if (m_loop)
            m_loop->quit();
        // The event goes no further, but a close event is accepted by default, so close() still
        // hides the window.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
