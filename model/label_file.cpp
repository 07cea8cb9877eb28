// The label settings file label_setting.nml: its reader, its writer and the
// events a damaged file raises.
//
// The file is read whole into memory and parsed from there, so that the
// parse needs no open handle and the import can check a candidate file with
// the very same code before it replaces the real one. Writes go through
// QSaveFile under one lock: a crash or a full disk never leaves half a file,
// and two threads never interleave their writes.

#include "model_info.h"

#include "main_window_services.h"
#include "network_manager.h"
#include "tzn_standard_c_lib.h"
#include "vlan_setting_ini.h"
#include "whole_file.h"

#include "add_device_info.h"
#include "event_queue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTextStream>
#include <QUrl>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

const QLatin1String kFormatSection("[FORMAT]");
const QLatin1String kUserSection("[USER_SETTING]");
const QLatin1String kVlanSection("[VLAN_LIST]");
const QLatin1String kTypeTag("VESTRA_LABEL_QV");
const QLatin1String kOldTypeTag("VESTRA_LABEL");
const QLatin1String kVersion("1.3");

constexpr int kResultBadLine = TZN_RET_LABEL_FILE_VALUE;

// Power consumption limits of a device, in watts.
constexpr double kMaxPower = 90.0;

// What a whole file gave: its records, its VLAN list and whether it had one.
struct StLabelFileContent {
    QList<StModelLabelInfo> records;
    QList<vlanData> vlans;
    bool hasVlanList = false;
};

// Text values are made safe for one line of the file: no control
// character may end the line early or hide a part of it.
QString WriteText(const QString &text)
{
    return AddEscapeChar(ReplaceControlCharWithSpace(text));
}

QString Quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Replaces control characters, then undoes the escapes.
QString CleanText(const QString &text)
{
    return RemoveEscapeChar(ReplaceControlCharWithSpace(text));
}

// Takes one value off the front of rest: a comma ends it unless it is
// escaped by a backslash. The value is trimmed.
QString TakeValue(QString &rest)
{
    for (int i = 0; i < rest.size(); ++i) {
        if (rest.at(i) == QLatin1Char(',') && !(i > 0 && rest.at(i - 1) == QLatin1Char('\\'))) {
            const QString value = rest.left(i).trimmed();
            rest = rest.mid(i + 1);
            return value;
        }
    }
    const QString value = rest.trimmed();
    rest.clear();
    return value;
}

// A quoted text value: false when it is not quoted; empty stays empty.
bool QuotedValue(const QString &value, QString &out)
{
    if (value.isEmpty()) {
        out.clear();
        return true;
    }
    QString text = value;
    if (!RemoveDoubleQuotes(text))
        return false;
    out = CleanText(text);
    return true;
}

// An on/off word: 1 on, 0 off, -1 neither.
int OnOffValue(const QString &value)
{
    const QString word = CleanText(value).toLower();
    if (word == QLatin1String("on"))
        return 1;
    if (word == QLatin1String("off"))
        return 0;
    return -1;
}

// The text of a file as lines; a byte-order mark is dropped and both line
// ends are accepted.
QStringList SplitLines(const QByteArray &bytes)
{
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QStringList lines;
    QTextStream stream(&text, QIODevice::ReadOnly);
    while (!stream.atEnd())
        lines.append(stream.readLine());
    return lines;
}

// Reads the file whole; false when it cannot be opened or is too large to
// be a label file.
bool ReadWholeFile(const QString &path, QByteArray &bytes)
{
    // Only a regular file: opening a pipe would wait for a writer.
    const EWholeFileRead result = ReadWholeRegularFile(path, CModelInfo::kMaxLabelFileSize, &bytes);
    if (result == EWholeFileRead::TooLarge)
        OutputDebugLog(QStringLiteral("label settings file %1 is too large (%2 bytes); not read")
                           .arg(path)
                           .arg(QFileInfo(path).size()));
    return result == EWholeFileRead::Ok;
}

// Keeps the file at path, unread, also under backupPath: a second hard link
// to the same data, so that a file too large to read or without read
// permission is kept byte for byte, and the rewrite of path that follows
// leaves it alone. An older backupPath is replaced only once the new link
// exists.
bool KeepFileAs(const QString &path, const QString &backupPath, QString *error)
{
    const QByteArray from = QFile::encodeName(path);
    const QByteArray staged = QFile::encodeName(backupPath + QStringLiteral(".new"));
    const QByteArray to = QFile::encodeName(backupPath);
    ::unlink(staged.constData());
    if (::link(from.constData(), staged.constData()) != 0 || ::rename(staged.constData(), to.constData()) != 0) {
        const int e = errno;
        ::unlink(staged.constData());
        if (error)
            *error = QStringLiteral("%1 kept as %2: %3").arg(path, backupPath, QString::fromLocal8Bit(std::strerror(e)));
        return false;
    }
    return true;
}

// The first three lines form the [FORMAT] section: 0 or 0x20000005.
int CheckFormatLines(const QStringList &lines)
{
    if (lines.size() < 3)
        return TZN_RET_LABEL_FILE_HEADER;
    if (CModelInfo::CheckLabelSettingFileSection(lines.at(0)) != 0
        || !CModelInfo::CheckLabelSettingFileType(lines.at(1))
        || !CModelInfo::CheckLabelSettingFileVersion(lines.at(2)))
        return TZN_RET_LABEL_FILE_HEADER;
    return 0;
}

// The whole file: the first non-zero code, with every good [USER_SETTING]
// line in out.records.
int ParseLabelFile(const QStringList &lines, StLabelFileContent &out)
{
    const int format = CheckFormatLines(lines);
    if (format != 0)
        return format;
    out.vlans = {vlanData{1, 1, QStringLiteral("default"), 0}};
    int section = -1; // before the first section header
    int result = 0;
    auto keep = [&result](int code) {
        if (result == 0)
            result = code;
    };
    for (int index = 3; index < lines.size(); ++index) {
        const QString &line = lines.at(index);
        if (line.isEmpty())
            continue;
        const int kind = CModelInfo::CheckLabelSettingFileSection(line);
        if (kind == 0 || kind == 3) {
            section = kind;
            keep(kResultBadLine);
            continue;
        }
        if (kind == 1 || kind == 2) {
            section = kind;
            if (kind == 2)
                out.hasVlanList = true;
            continue;
        }
        if (section == 1) {
            StModelLabelInfo record;
            if (CModelInfo::SetLabelSettingFileUserData(line, record) != 0) {
                keep(kResultBadLine);
                continue;
            }
            int position = 0;
            if (CModelInfo::SearchModelLabelInfo(record.GetMacAddr(), out.records, position)) {
                keep(TZN_RET_LABEL_FILE_DUPLICATE);
                continue;
            }
            out.records.append(record);
        } else if (section == 2) {
            vlanData entry;
            const int code = CModelInfo::SetLabelSettingFileVlanData(line, entry);
            if (code != 0)
                keep(code);
            else
                out.vlans.append(entry);
        } else {
            keep(kResultBadLine);
        }
    }
    return result;
}

CMainWindowServices *Services()
{
    return CMainWindowServices::GetServices();
}

CNetworkManager *Manager()
{
    CMainWindowServices *services = Services();
    return services ? services->GetCNetworkManager() : nullptr;
}

} // namespace

// ======== Line rules ========

int CModelInfo::CheckLabelSettingFileSection(const QString &line)
{
    if (line == kFormatSection)
        return 0;
    if (line == kUserSection)
        return 1;
    if (line == kVlanSection)
        return 2;
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')))
        return 3;
    return 4;
}

bool CModelInfo::CheckLabelSettingFileType(const QString &line)
{
    const int equals = line.indexOf(QLatin1Char('='));
    if (!line.contains(QLatin1String("TYPE")) || equals < 0)
        return false;
    const QString tag = line.mid(equals + 1).trimmed();
    return tag == kTypeTag || tag == kOldTypeTag;
}

bool CModelInfo::CheckLabelSettingFileVersion(const QString &line)
{
    const int equals = line.indexOf(QLatin1Char('='));
    if (!line.contains(QLatin1String("VERSION")) || equals < 0)
        return false;
    const QString version = line.mid(equals + 1).trimmed();
    const int dot = version.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    bool majorOk = false;
    bool minorOk = false;
    version.left(dot).trimmed().toInt(&majorOk, 10);
    version.mid(dot + 1).trimmed().toInt(&minorOk, 10);
    return majorOk && minorOk;
}

bool CModelInfo::IsAcceptableBrowseUrl(const QString &url)
{
    if (url.isEmpty())
        return true;
    if (url.size() > kMaxBrowseUrlLength)
        return false;
    // "<IP_ADDR>" stands for the device's address when the page is opened:
    // judge the URL as it will be, with an address in its place.
    QString opened = url;
    opened.replace(QLatin1String(kBrowseUrlIpAddrMarker), QLatin1String("192.0.2.1"));
    const QUrl parsed(opened, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && !parsed.host().isEmpty();
}

bool CModelInfo::IsAcceptableIconName(const QString &icon)
{
    if (icon.isEmpty())
        return true;
    if (icon == QLatin1String(".") || icon == QLatin1String(".."))
        return false;
    for (const QChar c : icon) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 32)
            return false;
    }
    return true;
}

QString CModelInfo::FormatPowerConsumption(double value)
{
    // The reader takes one decimal at most: round to it here, so that what
    // is written is always read back.
    const double rounded = std::round(value * 10.0) / 10.0;
    return QStringLiteral("%1").arg(rounded == 0.0 ? 0.0 : rounded, 0, 'g');
}

int CModelInfo::SetLabelSettingFileUserData(const QString &line, StModelLabelInfo &record)
{
    const int equals = line.indexOf(QLatin1Char('='));
    if (equals < 0)
        return kResultBadLine;
    const QString key = line.left(equals).trimmed();
    if (!IsValidMacAddressString(key, false))
        return kResultBadLine;
    record.SetMacAddr(ConvertStringToMacAddress(key));

    QString rest = line.mid(equals + 1);
    QStringList values;
    for (int i = 0; i < 11; ++i)
        values.append(TakeValue(rest));

    bool bad = false;
    QString text;
    // 1 label
    if (!QuotedValue(values.at(0), text) || record.SetModelLabel(text) != 0)
        bad = true;
    // 2 icon
    if (!QuotedValue(values.at(1), text) || !IsAcceptableIconName(text))
        bad = true;
    else
        record.SetModelIcon(text);
    // 3 maker
    if (!QuotedValue(values.at(2), text))
        bad = true;
    else if (!text.isEmpty() && record.SetModelMaker(text) != 0)
        bad = true;
    // 4 model name, with the colour variant of the maker's own devices
    {
        QString name = values.at(3);
        if (!name.isEmpty() && !RemoveDoubleQuotes(name)) {
            bad = true;
        } else {
            const int underscore = name.indexOf(QLatin1Char('_'));
            if (IsMakerOwnMac(record.GetMacAddr()) && underscore > 0) {
                const QString base = name.left(underscore).trimmed();
                CAddDeviceInfoManager *table = CAddDeviceInfoManager::GetInstance();
                if (table->IsColorModelName(table->GetIndex(base), name)) {
                    record.SetColorModelName(CleanText(name));
                    name = base;
                }
            }
            if (record.SetModelName(CleanText(name)) != 0)
                bad = true;
        }
    }
    // 5 snapshot comparison
    if (!values.at(4).isEmpty()) {
        const int word = OnOffValue(values.at(4));
        if (word < 0)
            bad = true;
        else
            record.SetSnapShotEnable(word == 1);
    }
    // 6 power consumption
    {
        QString power = values.at(5);
        if (RemoveDoubleQuotes(power))
            power = CleanText(power);
        if (!power.isEmpty()) {
            bool ok = false;
            const double value = power.toDouble(&ok);
            const int dot = power.indexOf(QLatin1Char('.'));
            if (dot > 0 && power.size() - dot - 1 > 1)
                ok = false;
            if (!ok || !(value >= 0.0 && value <= kMaxPower)) {
                record.SetPowerConsumptionSet(false);
                bad = true;
            } else {
                record.SetPowerConsumptionSet(true);
                record.SetPowerConsumption(value);
            }
        }
    }
    // 7 alive check, 8 PoE pause (only together with the alive check)
    const bool alive = OnOffValue(values.at(6)) == 1;
    record.SetConfirmExist(alive);
    record.SetPoePause(alive && OnOffValue(values.at(7)) == 1);
    // 9 web-access URL
    if (!QuotedValue(values.at(8), text)) {
        record.SetAccessBrowseUrl(QString());
        bad = true;
    } else if (!IsAcceptableBrowseUrl(text)) {
        bad = true;
    } else {
        record.SetAccessBrowseUrl(text);
    }
    // 10 configuration apply file, 11 time
    if (!values.at(9).isEmpty()) {
        if (QuotedValue(values.at(9), text)) {
            record.SetConfigApplyFile(text);
        } else {
            record.SetConfigApplyFile(QStringLiteral("-"));
            bad = true;
        }
    }
    if (!values.at(10).isEmpty()) {
        if (QuotedValue(values.at(10), text)) {
            record.SetConfigApplyTime(text);
        } else {
            record.SetConfigApplyTime(QStringLiteral("-"));
            bad = true;
        }
    }
    return bad ? kResultBadLine : 0;
}

int CModelInfo::SetLabelSettingFileVlanData(const QString &line, vlanData &entry)
{
    const int equals = line.indexOf(QLatin1Char('='));
    if (equals < 0)
        return kResultBadLine;
    const QString key = line.left(equals).trimmed();
    if (key.isEmpty())
        return kResultBadLine;
    bool ok = false;
    const int vlanId = key.toInt(&ok, 10);
    // A switch knows VLAN IDs 1 to 4094 only.
    if (!ok || vlanId < kVlanIdMin || vlanId > kVlanIdMax)
        return kResultBadLine;
    entry.vlanId = vlanId;

    QString rest = line.mid(equals + 1);
    const QString nameValue = TakeValue(rest);
    const QString numberValue = TakeValue(rest);
    bool bad = false;
    QString text;
    if (!QuotedValue(nameValue, text))
        bad = true;
    else
        entry.name = text;
    if (!numberValue.isEmpty()) {
        if (!QuotedValue(numberValue, text))
            bad = true;
        else
            entry.entryNumber = text.trimmed().toInt();
    }
    return bad ? kResultBadLine : 0;
}

bool CModelInfo::SearchModelLabelInfo(const QByteArray &mac, const QList<StModelLabelInfo> &list, int &position)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).GetMacAddr() == mac) {
            position = i;
            return true;
        }
    }
    position = list.size();
    return false;
}

// ======== Reading ========

QString CModelInfo::LabelSettingFilePath()
{
    return GetFolderPath(1) + QDir::separator() + QStringLiteral("label_setting.nml");
}

int CModelInfo::CheckLabelSettingFile(const QString &path)
{
    QByteArray bytes;
    if (!ReadWholeFile(path, bytes))
        return TZN_RET_LABEL_FILE_OPEN;
    StLabelFileContent content;
    return ParseLabelFile(SplitLines(bytes), content);
}

int CModelInfo::ReadLabelSettingFile()
{
    {
        QMutexLocker lock(&m_mutexModelLabelInfo);
        m_modelLabelInfoList.clear();
        m_modelLabelIndex.Reset();
    }
    const QString path = LabelSettingFilePath();
    QByteArray bytes;
    if (!QFileInfo::exists(path))
        return TZN_RET_LABEL_FILE_OPEN;
    if (!ReadWholeFile(path, bytes)) {
        // The file is there but cannot be read whole (too large, no read
        // permission, a read error): the user's labels in it must not be
        // replaced by the empty list unnoticed. The file itself is kept
        // beside the next rewrite, and the user is told as for bad lines.
        QMutexLocker fileLock(&m_mutexLabelFile);
        m_isLabelBackupPending = true;
        m_isLabelBackupOfFile = true;
        m_labelFileAsRead.clear();
        OutputDebugLog(QStringLiteral("label settings file %1 cannot be read whole; it is kept in %1.bak at the "
                                      "next rewrite")
                           .arg(path));
        return kResultBadLine;
    }

    StLabelFileContent content;
    const int result = ParseLabelFile(SplitLines(bytes), content);
    {
        QMutexLocker lock(&m_mutexModelLabelInfo);
        m_modelLabelInfoList = content.records;
        m_modelLabelIndex.Reset();
    }
    {
        // What was dropped must survive the next rewrite: keep the file as
        // read until then. A good read forgets an older pending copy.
        QMutexLocker fileLock(&m_mutexLabelFile);
        m_isLabelBackupPending = result != 0;
        m_isLabelBackupOfFile = false;
        m_labelFileAsRead = result != 0 ? bytes : QByteArray();
    }
    if (result != 0) {
        OutputDebugLog(QStringLiteral("label settings file read with code 0x%1; the file as read is kept in "
                                      "%2.bak at the next rewrite")
                           .arg(static_cast<quint32>(result), 8, 16, QLatin1Char('0'))
                           .arg(path));
        return result;
    }
    CMainWindowServices *services = Services();
    if (content.hasVlanList && services)
        services->SetVlanIdList(content.vlans); // it rewrites the file itself
    else
        SaveLabelSettingFile();
    return 0;
}

// ======== Writing ========

QByteArray CModelInfo::FormatLabelSettingFile(const QList<StModelLabelInfo> &records, const QList<vlanData> &vlans)
{
    QString text;
    text += QChar(0xFEFF);
    text += kFormatSection + QLatin1Char('\n');
    text += QStringLiteral("TYPE = ") + kTypeTag + QLatin1Char('\n');
    text += QStringLiteral("VERSION = ") + kVersion + QLatin1Char('\n');
    text += QLatin1Char('\n');
    text += kUserSection + QLatin1Char('\n');
    for (const StModelLabelInfo &record : records) {
        const QByteArray mac = record.GetMacAddr();
        const QString modelColumn = IsMakerOwnMac(mac) && !record.GetColorModelName().isEmpty()
                                        ? record.GetColorModelName()
                                        : record.GetModelName();
        const QString onOff[2] = {QStringLiteral("off"), QStringLiteral("on")};
        QStringList values;
        values << Quoted(WriteText(record.GetModelLabel())) << Quoted(WriteText(record.GetModelIcon()))
               << Quoted(WriteText(record.GetModelMaker())) << Quoted(WriteText(modelColumn))
               << AddEscapeChar(onOff[record.GetSnapShotEnable()])
               << Quoted(record.GetPowerConsumptionSet()
                             ? AddEscapeChar(FormatPowerConsumption(record.GetPowerConsumption()))
                             : QString())
               << AddEscapeChar(onOff[record.GetConfirmExist()]) << AddEscapeChar(onOff[record.GetPoePause()])
               << Quoted(WriteText(record.GetAccessBrowseUrl()))
               << Quoted(WriteText(record.GetConfigApplyFile()))
               << Quoted(WriteText(record.GetConfigApplyTime()));
        text += ConvertMacAddressToHexString(mac) + QStringLiteral(" = ") + values.join(QStringLiteral(", "))
                + QLatin1Char('\n');
    }
    text += QLatin1Char('\n');
    text += kVlanSection + QLatin1Char('\n');
    for (const vlanData &entry : vlans) {
        const QString idText = QString::number(entry.vlanId);
        const QString name = ReplaceControlCharWithSpace(entry.name);
        if (idText == QLatin1String("1") && name == QLatin1String("default"))
            continue;
        text += idText + QStringLiteral(" = ") + Quoted(AddEscapeChar(name)) + QStringLiteral(", ")
                + Quoted(AddEscapeChar(QString::number(entry.entryNumber))) + QLatin1Char('\n');
    }
    text += QLatin1Char('\n');
    return text.toUtf8();
}

int CModelInfo::ParseLabelSettingFile(const QByteArray &bytes, QList<StModelLabelInfo> &records,
                                      QList<vlanData> &vlans, bool &hasVlanList)
{
    StLabelFileContent content;
    const int result = ParseLabelFile(SplitLines(bytes), content);
    records = content.records;
    vlans = content.vlans;
    hasVlanList = content.hasVlanList;
    return result;
}

int CModelInfo::SaveLabelSettingFile()
{
    QMutexLocker fileLock(&m_mutexLabelFile);

    QList<vlanData> vlans;
    if (CMainWindowServices *services = Services())
        services->GetVlanIdList(&vlans);
    QList<StModelLabelInfo> records;
    {
        QMutexLocker lock(&m_mutexModelLabelInfo);
        records = m_modelLabelInfoList;
    }
    const QByteArray bytes = FormatLabelSettingFile(records, vlans);

    const QString path = LabelSettingFilePath();
    QDir().mkpath(GetFolderPath(1));
    if (m_isLabelBackupPending && m_isLabelBackupMade && QFileInfo::exists(path + QStringLiteral(".bak"))) {
        // The first copy of this run holds what the user had before the
        // program touched the file; a later bad read never replaces it.
        OutputDebugLog(QStringLiteral("label settings file: %1.bak from earlier in this run is kept").arg(path));
    } else if (m_isLabelBackupPending) {
        QString error;
        const QString backupPath = path + QStringLiteral(".bak");
        const bool kept = m_isLabelBackupOfFile ? KeepFileAs(path, backupPath, &error)
                                                : WriteWholeFile(backupPath, m_labelFileAsRead, &error);
        if (!kept) {
            OutputDebugLog(error);
            // Without the copy the dropped lines would be lost for good: the
            // file stays as it is.
            TZN_LOG_ERR("label settings backup write", kLabelFileWriteFailed);
            return kLabelFileWriteFailed;
        }
        m_isLabelBackupMade = true;
    }
    m_isLabelBackupPending = false;
    m_isLabelBackupOfFile = false;
    m_labelFileAsRead.clear();
    QString error;
    if (!WriteWholeFile(path, bytes, &error)) {
        OutputDebugLog(error);
        TZN_LOG_ERR("label settings file write", kLabelFileWriteFailed);
        return kLabelFileWriteFailed;
    }
    return 0;
}

// ======== Start-up, import and events ========

int CModelInfo::RegisterLabelSettingFileEvent(int result)
{
    int code = 0;
    switch (result) {
    case TZN_RET_LABEL_FILE_HEADER: code = 37; break;
    case TZN_RET_LABEL_FILE_VALUE: code = 38; break;
    case TZN_RET_LABEL_FILE_DUPLICATE: code = 39; break;
    default: return 0;
    }
    CNetworkManager *manager = Manager();
    if (!manager)
        return 0;
    StEventData event;
    std::memset(&event, 0, sizeof(event));
    return manager->UpdateEventInfo(QByteArray(6, '\0'), code, 0, 11, event, QByteArray());
}

int CModelInfo::InitReadSettingFile()
{
    const int ouiResult = ReadOuiFile();
    int bits = 0;
    const int labelResult = ReadLabelSettingFile();
    if (labelResult != 0)
        bits = RegisterLabelSettingFileEvent(labelResult);
    if (CNetworkManager *manager = Manager())
        manager->SendNotifyRequest(bits, QStringLiteral("Read LabelSetting File."));
    return ouiResult;
}

int CModelInfo::ImportLabelSettingFile()
{
    int bits = DeleteLabelSettingFileEvent();
    const int result = ReadLabelSettingFile();
    if (result != 0)
        bits |= RegisterLabelSettingFileEvent(result);
    if (CNetworkManager *manager = Manager()) {
        bits |= manager->UpdateNetworkInfo(nullptr);
        manager->SendNotifyRequest(bits, QStringLiteral("Read Snapshot File."));
    }
    return 0;
}

int CModelInfo::ImportLabelSettingFileFrom(const QString &path)
{
    QByteArray bytes;
    if (!ReadWholeFile(path, bytes))
        return TZN_RET_LABEL_FILE_OPEN;
    StLabelFileContent content;
    const int result = ParseLabelFile(SplitLines(bytes), content);
    if (result != 0) {
        // A damaged file would cost the user's labels: the old file stays.
        OutputDebugLog(QStringLiteral("label settings import of %1 refused (code 0x%2)")
                           .arg(path)
                           .arg(static_cast<quint32>(result), 8, 16, QLatin1Char('0')));
        return result;
    }
    int bits = DeleteLabelSettingFileEvent();
    {
        // Under the file lock no other write can put the old list back
        // between the replacement and the new list.
        QMutexLocker fileLock(&m_mutexLabelFile);
        QDir().mkpath(GetFolderPath(1));
        QString error;
        if (!WriteWholeFile(LabelSettingFilePath(), bytes, &error)) {
            OutputDebugLog(error);
            TZN_LOG_ERR("label settings import write", kLabelFileWriteFailed);
            return kLabelFileWriteFailed;
        }
        {
            QMutexLocker lock(&m_mutexModelLabelInfo);
            m_modelLabelInfoList = content.records;
            m_modelLabelIndex.Reset();
        }
        m_isLabelBackupPending = false;
        m_isLabelBackupOfFile = false;
        m_labelFileAsRead.clear();
    }
    CMainWindowServices *services = Services();
    if (content.hasVlanList && services)
        services->SetVlanIdList(content.vlans);
    else
        SaveLabelSettingFile();
    if (CNetworkManager *manager = Manager()) {
        bits |= manager->UpdateNetworkInfo(nullptr);
        manager->SendNotifyRequest(bits, QStringLiteral("Read Snapshot File."));
    }
    return 0;
}
