#ifndef LEGAL_DIALOG_H
#define LEGAL_DIALOG_H

// The licence notice of the libraries the program uses under the GNU Lesser
// General Public License. The notice is ASCII text with a small line markup:
//   "##* " at the start  a heading: the rest of the line, not indented
//   "##--" at the start  a rule of 80 "-", whatever else the line holds
//   any other line       shown with three blanks in front (empty ones too)

#include "ui_legal_dialog.h"

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <cstddef>

// olib_strnchr found no such character within the length.
constexpr int kOlibStrnchrNotFound = 0x10000001;

// Looks for character in the first length bytes of text (and never beyond):
// 0 with *position at the first one, or kOlibStrnchrNotFound with *position
// null.
int olib_strnchr(const char *text, char character, std::size_t length, const char **position);

// The display form of a notice of length bytes, one "\n"-ended line per line
// of the notice.
QString FormatLegalNotice(const char *notice, std::size_t length);

// The program's notice: the LGPL 2.1 as published, the Qt toolkit's
// section with the Qt LGPL exception 1.1, and the offer of the sources.
QByteArray LegalNoticeText();

class LegalDialog : public QDialog
{
    Q_OBJECT
public:
    explicit LegalDialog(QWidget *parent = nullptr);
    ~LegalDialog() override;

private:
    Ui::LegalDialog ui;
};

#endif // LEGAL_DIALOG_H
