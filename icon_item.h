#ifndef ICON_ITEM_H
#define ICON_ITEM_H

// One choice of the device icon editing: the picture, where it was loaded
// from and whether it is the device's current picture.

#include <QFileInfo>
#include <QIcon>
#include <QList>
#include <QMetaType>
#include <QString>

class CIconItem
{
public:
    CIconItem() = default;
    CIconItem(const QIcon &icon, const QString &filePath) : m_icon(icon), m_filePath(filePath) {}
    CIconItem(const QIcon &icon, const QString &filePath, bool isCurrent)
        : m_icon(icon), m_filePath(filePath), m_isCurrent(isCurrent) {}

    QIcon GetIcon() const { return m_icon; }
    QString GetFilePath() const { return m_filePath; }
    // The bare file name, which is what the label file stores.
    QString GetFileName() const { return QFileInfo(m_filePath).fileName(); }
    bool IsCurrent() const { return m_isCurrent; }
    void SetIcon(const QIcon &icon) { m_icon = icon; }
    void SetFilePath(const QString &filePath) { m_filePath = filePath; }
    void SetCurrent(bool isCurrent) { m_isCurrent = isCurrent; }

private:
    QIcon m_icon;
    QString m_filePath;
    bool m_isCurrent = false;
};

Q_DECLARE_METATYPE(CIconItem)
// A QVariant holding QList<CIconItem> reads back as such a list (and is
// iterable as a sequence: Qt registers the container's converter).
Q_DECLARE_METATYPE(QList<CIconItem>)

// How a cell of the device list is edited: as text, or by choosing an icon.
enum eEditType : int { EDIT_TYPE_TEXT = 0, EDIT_TYPE_ICON = 1 };
Q_DECLARE_METATYPE(eEditType)

#endif // ICON_ITEM_H
