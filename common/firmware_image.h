#ifndef FIRMWARE_IMAGE_H
#define FIRMWARE_IMAGE_H

// The firmware image header as the program reads it (the model the image is
// made for and the revision it carries), and the comparison of firmware
// revision texts. The file selection dialog shows what the header says; the
// bulk update thread reads the header again before it sends an image, so
// that an image of another model never reaches a switch whatever the dialog
// passed on. No widgets; every function may be called from any thread.

#include "whole_file.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Firmware files above this size are refused before they are read: far
// beyond any real image, small enough to hold in memory.
constexpr qint64 kFwImageMaxBytes = 64LL * 1024 * 1024;

// How much of the image the header reader looks at, from the image's start
// (or from the selected sub-image of a container file).
constexpr int kFwHeaderWindow = 100000;

enum class EFwImageHeader {
    Ok,              // the image is for the model; revision holds its revision
    RevisionUnknown, // the image is for the model, but its revision fields lie past its end
    WrongModel,      // the model code bytes are not the model's code
    Corrupt,         // container set or offset out of range, or the file ends before the model code
    TooLarge,        // above kFwImageMaxBytes (not read)
    Unreadable,      // the file cannot be opened or read, or is no regular file (file says which)
    ModelUnknown,    // the model name is empty (not read yet) or no model of the table: no image fits
};

struct StFwImageHeader {
    EFwImageHeader result = EFwImageHeader::Unreadable;
    // The revision text when result is Ok, otherwise FwUnknownRevisionText().
    QString revision;
    // Why the file was not read (Ok when it was, or when only bytes in
    // memory were looked at).
    EWholeFileRead file = EWholeFileRead::Ok;
};

// True when modelName is a model of the device-model table, the only names
// whose images can be checked. The empty name (a switch whose model is not
// read yet) and unrecognised names are not.
bool IsFwImageModelKnown(const QString &modelName);

// Reads the header of a whole image in memory, made for modelName (a name of
// the device-model table). A name that is no model of the table, the empty
// name of a switch whose model is not read yet included, gives ModelUnknown
// whatever the image holds.
StFwImageHeader ReadFwImageHeader(const QByteArray &image, const QString &modelName);

// Reads the file (only a regular file, refused above kFwImageMaxBytes before
// reading) and then its header: the one reader of every firmware file the
// user chooses or the bulk update sends. image, when given, receives the
// file's bytes (empty unless the file was read whole).
StFwImageHeader ReadFwImageFile(const QString &path, const QString &modelName, QByteArray *image = nullptr);

// The text that stands for an unknown file revision: message key 0 of
// eFwupMessageType ("ファイルが不正または破損の可能性があります").
QString FwUnknownRevisionText();

// The four decimal fields of a revision text "Rev.A.B.C" or
// "Rev.A.B.C (build D)" (D = 0 without a build part), read at full width.
// False for a text that is no revision ("", "-", the unknown-revision text,
// anything else); fields is then left as it was.
bool ParseFirmwareRevision(const QString &text, quint64 fields[4]);

// True when both texts are revisions with the same four fields. A text that
// is no revision is never the same as anything, not even itself.
bool IsSameFirmwareRevision(const QString &a, const QString &b);

#endif // FIRMWARE_IMAGE_H
