/*
 * Turns the text of an INI file into a list of VLANs and keeps nothing between calls.
 * ParseVlanSettingIni has ReadIniSection collect the keys of its section, then looks the numbered
 * keys up one after the other and cuts each value into fields with TakeField. Only the VLAN ID
 * decides whether an entry is kept; the name and the number are taken as they come.
 */
#include "vlan_setting_ini.h"

#include "tzn_standard_c_lib.h"

namespace {

// Takes the text up to the next comma off rest; without a comma the part is
// the whole remaining text, which then stays in rest.
QString TakeField(QString &rest)
{
    // A value with too few fields hands its last one out again: "20" alone gives VLAN ID 20, name
    // "20" and number 20, while "20,Office" gives number 0.
    const int comma = rest.indexOf(QLatin1Char(','));
    if (comma < 0)
        return rest;
    const QString part = rest.left(comma);
    rest = rest.mid(comma + 1);
    return part;
}

} // namespace

QMap<QString, QString> ReadIniSection(const QByteArray &data, const QString &wanted)
{
    QMap<QString, QString> values;
    QString text = QString::fromUtf8(data);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QString section;
    for (QString line : text.split(QLatin1Char('\n'))) {
        // Trimming also removes the carriage return that a split at line feeds leaves behind.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        if (section != wanted || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        QString value = line.mid(equals + 1).trimmed();
        // A lone quote would count as both ends, so the length check leaves it as it is.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        if (!values.contains(key))
            values.insert(key, value);
    }
    return values;
}

QList<vlanData> ParseVlanSettingIni(const QByteArray &data)
{
    QList<vlanData> list{vlanData{1, 1, QStringLiteral("default"), 0}};
    const QMap<QString, QString> values = ReadIniSection(data, QStringLiteral("VLAN_LIST"));
    for (int i = 2; i <= 33; ++i) {
        const QString key = QStringLiteral("VLAN%1").arg(i);
        const auto found = values.constFind(key);
        if (found == values.constEnd())
            break;
        // VLAN ID, name, number; anything after a further comma is ignored.
        QString rest = found.value();
        // Text that is no number converts to 0, which the range check below rejects.
        const int vlanId = TakeField(rest).trimmed().toInt();
        const QString name = TakeField(rest);
        const int number = TakeField(rest).trimmed().toInt();
        if (vlanId < kVlanIdMin || vlanId > kVlanIdMax) {
            OutputDebugLog(QStringLiteral("vlan_setting.ini %1: VLAN ID %2 is outside %3-%4; the entry is dropped")
                               .arg(key)
                               .arg(found.value().section(QLatin1Char(','), 0, 0).trimmed())
                               .arg(kVlanIdMin)
                               .arg(kVlanIdMax));
            continue;
        }
        list.append(vlanData{number, vlanId, name, 0});
    }
    return list;
}
