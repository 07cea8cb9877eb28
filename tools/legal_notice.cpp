// The text of the legal notice. The LGPL 2.1 itself comes from the build
// machine's copy of the published licence (embedded at build time, see
// tools/CMakeLists.txt); the sections around it are written out here.

#include "legal_dialog.h"

#include <cstddef>

// Generated from the published text: its bytes, without a terminating NUL.
extern const char kLgpl21Text[];
extern const std::size_t kLgpl21TextSize;

namespace {
const char kLgplHeading[] = "##* GNU Lesser General Public License, version 2.1\n";

const char kQtSection[] =
    "##* Qt Toolkit\n"
    "\n"
    "The Qt Toolkit is Copyright (C) The Qt Company Ltd. and other contributors.\n"
    "\n"
    "Qt is available under the GNU Lesser General Public License version 2.1\n"
    "(above), with the following exception.\n"
    "\n"
    "Digia Qt LGPL Exception version 1.1\n"
    "\n"
    "As an additional permission to the GNU Lesser General Public License version\n"
    "2.1, the object code form of a \"work that uses the Library\" may incorporate\n"
    "material from a header file that is part of the Library.  You may distribute\n"
    "such object code under terms of your choice, provided that:\n"
    "   (i)   the header files of the Library have not been modified; and\n"
    "   (ii)  the incorporated material is limited to numerical parameters, data\n"
    "         structure layouts, accessors, macros, inline functions and\n"
    "         templates; and\n"
    "   (iii) you comply with the terms of Section 6 of the GNU Lesser General\n"
    "         Public License version 2.1.\n"
    "\n"
    "Moreover, you may apply this exception to a modified version of the Library,\n"
    "provided that such modification does not involve copying material from the\n"
    "Library into the modified Library's header files unless such material is\n"
    "limited to (i) numerical parameters; (ii) data structure layouts;\n"
    "(iii) accessors; and (iv) small macros, templates and inline functions of\n"
    "five lines or less in length.\n"
    "\n"
    "Furthermore, you are not required to apply this additional permission to a\n"
    "modified version of the Library.\n";

// The rights holder and its addresses are filled in by whoever ships the
// program; the placeholders say what belongs there.
const char kClosingSection[] =
    "##* Obtaining the licence and the source code\n"
    "\n"
    "A copy of the GNU Lesser General Public License version 2.1 is printed\n"
    "above. It can also be obtained from the Free Software Foundation\n"
    "(https://www.gnu.org/licenses/old-licenses/lgpl-2.1.html).\n"
    "\n"
    "For at least three years after the shipment of this product, [RIGHTS HOLDER]\n"
    "will give anyone who asks, on request, a complete machine-readable copy of\n"
    "the source code of the components of this product that are distributed\n"
    "under the GNU General Public License or the GNU Lesser General Public\n"
    "License, for no more than the cost of physically performing the source\n"
    "distribution. Please send such requests to:\n"
    "\n"
    "   [RIGHTS HOLDER]\n"
    "   [POSTAL ADDRESS]\n"
    "\n"
    "   Web: [WEB ADDRESS]\n"
    "   Support: [SUPPORT WEB ADDRESS]\n";

const char kRule[] = "##--\n";
} // namespace

QByteArray LegalNoticeText()
{
    QByteArray text;
    text += kLgplHeading;
    text += QByteArray(kLgpl21Text, static_cast<int>(kLgpl21TextSize));
    // The published text ends its last line; the rule starts a line of its own.
    if (!text.endsWith('\n'))
        text += '\n';
    text += kRule;
    text += kQtSection;
    text += kRule;
    text += kClosingSection;
    text += "##--";   // the last rule, with no empty line after it
    return text;
}
