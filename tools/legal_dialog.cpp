#include "legal_dialog.h"

#include "tzn_standard_c_lib.h"

#include <QDialogButtonBox>

#include <cstring>

namespace {
constexpr int kRuleWidth = 80;
const QString kIndent = QStringLiteral("   ");
} // namespace

int olib_strnchr(const char *text, char character, std::size_t length, const char **position)
{
    OutputDebugLog(QStringLiteral("olib_strnchr length: %1").arg(length));
    // memchr stops at the length: a text without the character (or without a
    // terminating NUL) is never read past its end.
    const void *found = (text && length > 0) ? std::memchr(text, character, length) : nullptr;
    if (position)
        *position = static_cast<const char *>(found);
    return found ? 0 : kOlibStrnchrNotFound;
}

QString FormatLegalNotice(const char *notice, std::size_t length)
{
    const QString rule(kRuleWidth, QLatin1Char('-'));
    QString result;
    const char *line = notice;
    const char *const end = notice + length;
    for (;;) {
        const char *newline = nullptr;
        // The search is bounded by what is left of the notice, so a line of
        // any length is found whole and nothing past the end is read.
        const bool last =
            olib_strnchr(line, '\n', static_cast<std::size_t>(end - line), &newline) != 0;
        const char *lineEnd = last ? end : newline;
        const QString text = QString::fromLatin1(line, static_cast<int>(lineEnd - line));
        if (text.startsWith(QLatin1String("##* ")))
            result += text.mid(4);
        else if (text.startsWith(QLatin1String("##--")))
            result += rule;
        else
            result += kIndent + text;
        result += QLatin1Char('\n');
        if (last)
            break;
        line = newline + 1;
    }
    return result;
}

LegalDialog::LegalDialog(QWidget *parent)
    : QDialog(parent)
{
    ui.setupUi(this);
    const QByteArray notice = LegalNoticeText();
    ui.plainTextEdit->setPlainText(FormatLegalNotice(notice.constData(), static_cast<std::size_t>(notice.size())));
    connect(ui.buttonBox, &QDialogButtonBox::accepted, this, &LegalDialog::accept);
}

LegalDialog::~LegalDialog() = default;
