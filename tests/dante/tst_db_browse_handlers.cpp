// The browser's service handlers: each advertisement's TXT keys are read
// with Avahi's own TXT functions, checked, and merged into the device tree or
// refused with the reason logged. A refused advertisement never becomes an
// error of the browser's pass.

#include "aud_env.h"
#include "aud_log.h"
#include "aud_txt.h"
#include "db_browse.h"
#include "db_browse_handlers.h"

#include "test_main.h"

#include <QtTest>

#include <arpa/inet.h>

#include <cstring>

namespace {

// Filled by onLog() and emptied by init(), so a row finds only the lines that its own handler call
// logged. It is global because the logger's callback is a plain function.
QStringList g_log;

// The message comes with its length, which is used instead of looking for a terminator. Trimming
// takes off a line end, so that resolved() can compare whole lines.
void onLog(aud_logger *, const char *, aud_log_level, const char *text, size_t len)
{
    g_log << QString::fromLatin1(text, int(len)).trimmed();
}

// Packs the strings in the form of DNS TXT data: one length byte, then the characters, with
// nothing between the entries. "id=1" becomes 04 69 64 3d 31. The length has to fit in that one
// byte, so a string may have at most 255 characters.
QByteArray txtRecord(const QStringList &strings)
{
    QByteArray out;
    for (const QString &s : strings) {
        const QByteArray b = s.toLatin1();
        out.append(char(b.size())).append(b);
    }
    return out;
}

// The device's fields that the handlers fill, as "key=value" words.
QString describe(const db_browse_device *d)
{
    if (!d)
        return QStringLiteral("absent");
    QStringList w;
    char text[AUD_PROCESS_ID_TEXT_SIZE];
    w << QStringLiteral("flags=%1").arg(db_device_get_flags(d), 0, 16) << QStringLiteral("host=%1").arg(db_device_get_host_name(d));
    // The identifiers are optional: a getter that returns null adds no word. Rows with "!vid=" or
    // "!safeid=" rely on the word being left out, not printed as zero.
    if (const aud_process_id *id = db_device_get_id(d))
        w << QStringLiteral("id=%1").arg(aud_process_id_to_text(id, text));
    if (const aud_process_id *id = db_device_get_safe_mode_id(d))
        w << QStringLiteral("safeid=%1").arg(aud_process_id_to_text(id, text));
    if (const aud_id64 *v = db_device_get_vendor_id(d))
        w << QStringLiteral("vid=%1").arg(aud_id64_to_hex(v, text));
    if (const aud_id64 *v = db_device_get_manufacturer_id(d))
        w << QStringLiteral("mf=%1").arg(aud_id64_to_hex(v, text));
    if (const aud_id64 *v = db_device_get_model_id(d))
        w << QStringLiteral("model=%1").arg(aud_id64_to_hex(v, text));
    if (uint32_t vba = db_device_get_vendor_broadcast_address(d)) {
        char a[INET_ADDRSTRLEN];
        w << QStringLiteral("vba=%1").arg(inet_ntop(AF_INET, &vba, a, sizeof a));
    }
    const aud_version *av = db_device_get_arcp_version(d), *rv = db_device_get_router_version(d);
    w << QStringLiteral("arcp=%1.%2.%3").arg(av->major).arg(av->minor).arg(av->bugfix)
      << QStringLiteral("router=%1.%2.%3").arg(rv->major).arg(rv->minor).arg(rv->bugfix)
      << QStringLiteral("info=%1").arg(db_device_get_router_info(d));
    w << QStringLiteral("safe=%1").arg(db_device_get_safe_value(d));
    if (db_device_get_flags(d) & DB_BROWSE_TYPE_VIA_DEVICE) {
        const aud_version *m = db_device_get_via_min_version(d), *c = db_device_get_via_current_version(d);
        w << QStringLiteral("port=%1").arg(db_device_get_via_port(d))
          << QStringLiteral("vmin=%1.%2.%3").arg(m->major).arg(m->minor).arg(m->bugfix)
          << QStringLiteral("vcur=%1.%2.%3").arg(c->major).arg(c->minor).arg(c->bugfix);
    }
    // Gives words like chan1='01'@48000[24]/0: identifier, name, sample rate, encodings and number
    // of labels. The encodings are joined with commas because resolved() splits the expected text
    // at spaces, so a word must not contain one.
    for (unsigned i = 0; i < db_device_get_num_channels(d); i++) {
        const db_browse_channel *c = db_device_get_channel(d, i);
        QStringList enc;
        for (unsigned k = 0; k < db_channel_get_num_encodings(c); k++)
            enc << QString::number(db_channel_get_encoding(c, k));
        w << QStringLiteral("chan%1='%2'@%3[%4]/%5")
                 .arg(db_channel_get_id(c))
                 .arg(db_channel_get_name(c))
                 .arg(db_channel_get_sample_rate(c))
                 .arg(enc.join(','))
                 .arg(db_channel_get_num_labels(c));
    }
    return w.join(' ');
}

} // namespace

// Calls the handlers directly with hand-made TXT data, so no service has to be advertised on the
// network. The environment is shared by all tests, while every data row gets a new browser with an
// empty tree.
class TestDbBrowseHandlers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void resolved_data();
    void resolved();
    void lostChannelWithoutAt();

private:
    aud_env *m_env = nullptr;
    db_browse *m_browse = nullptr;
};

void TestDbBrowseHandlers::initTestCase()
{
    // The handlers read the TXT data with functions from this library. A skip in initTestCase()
    // makes QtTest skip all tests of the class instead of failing them.
    if (!aud_dnssd_api_get())
        QSKIP("libdns_sd.so.1 (Avahi's DNS-SD compatibility library) is not installed");
    QCOMPARE(aud_env_new(&m_env, nullptr, nullptr), AUD_SUCCESS);
    aud_logger *lg = aud_env_get_logger(m_env);
    aud_logger_set_callback(lg, onLog);
    // The callback gets messages down to debug level, since a row may also look for a progress
    // line such as "finished". The other two outputs are turned off, so the expected refusals do
    // not fill the test output.
    aud_logger_set_output_level(lg, AUD_LOG_OUTPUT_CALLBACK, AUD_LOG_DEBUG);
    aud_logger_set_output_level(lg, AUD_LOG_OUTPUT_STDOUT, AUD_LOG_NONE);
    aud_logger_set_output_level(lg, AUD_LOG_OUTPUT_STDERR, AUD_LOG_NONE);
}

void TestDbBrowseHandlers::cleanupTestCase() { aud_env_close(m_env); }

// QtTest runs this before every data row, so neither devices nor the change flag carry over. The
// log is cleared last, which drops whatever the creation of the browser logged.
void TestDbBrowseHandlers::init()
{
    QCOMPARE(db_browse_new(m_env, 0x3F, &m_browse), AUD_SUCCESS);
    g_log.clear();
}

void TestDbBrowseHandlers::cleanup()
{
    db_browse_free(m_browse);
    m_browse = nullptr;
}

// An expected word may stand anywhere in the text of describe(); a leading "!" means that it must
// not occur. The device column is the name searched in the tree, which for channels is the part
// after the "@" of the instance.
void TestDbBrowseHandlers::resolved_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("instance");
    QTest::addColumn<QStringList>("txt");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("expect"); // the words that describe() must hold, or "absent"
    QTest::addColumn<QString>("logged"); // a line that must have been logged, or empty

    const QString id = QStringLiteral("id=001dc1fffe0a0b0c");
    // Shows both spellings of an identifier: after an underscore come hexadecimal digits, so
    // "_0102" gives 0102000000000000, while "AMP" is taken as characters and gives
    // 414d500000000000. Both are filled up with zeros to eight bytes.
    QTest::newRow("media device")
        << int(DB_BROWSE_INDEX_MEDIA_DEVICE) << "Amp-1"
        << QStringList{"arcp_vers=2.7.41", "arcp_min=1.2", "router_vers=4.2.1", "router_info=Brooklyn_II",
                       "mf=_0102", "model=AMP"}
        << "Amp-1" << "flags=1 host=amphost arcp=2.7.41 router=4.2.1 info=Brooklyn_II mf=0102000000000000 model=414d500000000000" << "";
    QStringList many;
    for (int i = 0; i < 33; i++)
        many << QStringLiteral("k%1=%1").arg(i);
    // Puts one real key among the 33 strings, so that arcp=0.0.0 proves that it was not read. The
    // device is still added, with its flag and host name.
    many[0] = QStringLiteral("arcp_vers=2.7.41");
    QTest::newRow("media device with 33 strings reads no key")
        << int(DB_BROWSE_INDEX_MEDIA_DEVICE) << "Amp-1" << many << "Amp-1" << "flags=1 host=amphost arcp=0.0.0 router=0.0.0 info= safe=0" << "";
    // With "default", "01" becomes the channel's own name and no label is made. The device has no
    // flags and no host name because a channel advertisement alone created it.
    QTest::newRow("channel with two encodings")
        << int(DB_BROWSE_INDEX_MEDIA_CHANNEL) << "01@Amp-1" << QStringList{"id=1", "rate=48000", "enc=24 32", "default"}
        << "Amp-1" << "flags=0 host= chan1='01'@48000[24]/0" << "db_browse_media_channel_resolved: finished";
    // Without "default" the same kind of advertisement adds "Left" as a label: the channel's name
    // stays empty and its label count is 1.
    QTest::newRow("channel label")
        << int(DB_BROWSE_INDEX_MEDIA_CHANNEL) << "Left@Amp-1" << QStringList{"id=2", "rate=96000", "enc=24"}
        << "Amp-1" << "chan2=''@96000[24]/1" << "";
    QTest::newRow("channel with nine encodings")
        << int(DB_BROWSE_INDEX_MEDIA_CHANNEL) << "01@Amp-1"
        << QStringList{"id=1", "rate=48000", "enc=16 24 32 40 48 56 64 100 101", "default"} << "Amp-1" << "absent"
        << "db_browse_media_channel_resolved: Resolve error: out of memory while allocating encodings for channel \"01@Amp-1\"";
    QTest::newRow("channel without @")
        << int(DB_BROWSE_INDEX_MEDIA_CHANNEL) << "01-Amp-1" << QStringList{"id=1", "rate=48000", "enc=24"} << "Amp-1"
        << "absent" << "db_browse_media_channel_resolved: Browse error:... no '@' in name \"01-Amp-1\"";
    QTest::newRow("channel without rate")
        << int(DB_BROWSE_INDEX_MEDIA_CHANNEL) << "01@Amp-1" << QStringList{"id=1", "rate=", "enc=24"} << "Amp-1"
        << "absent"
        << "db_browse_media_channel_resolved: Resolve Error: txt record 'rate' field missing or empty for channel \"01@Amp-1\"";
    QTest::newRow("conmon device")
        << int(DB_BROWSE_INDEX_CONMON_DEVICE) << "Amp-1"
        << QStringList{id, "process=5", "vid=0000000000000001", "vba=239.254.3.3", "mf=_0102", "model=_ab"}
        << "Amp-1" << "flags=4 host=amphost id=001dc1fffe0a0b0c:5 vid=0000000000000001 mf=0102000000000000 model=ab00000000000000 vba=239.254.3.3" << "";
    QTest::newRow("conmon device without vid")
        << int(DB_BROWSE_INDEX_CONMON_DEVICE) << "Amp-1" << QStringList{id, "process=5"} << "Amp-1"
        << "flags=4 host=amphost id=001dc1fffe0a0b0c:5 !vid=" << "";
    // The row above accepts a missing vid, but one that is present must be complete: these are 15
    // digits instead of 16.
    QTest::newRow("conmon device with a short vid")
        << int(DB_BROWSE_INDEX_CONMON_DEVICE) << "Amp-1" << QStringList{id, "process=5", "vid=000000000000001"}
        << "Amp-1" << "absent"
        << "db_browse_conmon_device_resolved: Resolve Error: txt record 'vid' field missing or empty for conmon device \"Amp-1\"";
    QTest::newRow("conmon device with an id that is not hexadecimal")
        << int(DB_BROWSE_INDEX_CONMON_DEVICE) << "Amp-1" << QStringList{"id=00zz000000000000", "process=5"}
        << "Amp-1" << "absent"
        << "db_browse_conmon_device_resolved: Resolve Error: txt record 'id' field has insufficient data for conmon device \"Amp-1\"";
    QTest::newRow("conmon device without process")
        << int(DB_BROWSE_INDEX_CONMON_DEVICE) << "Amp-1" << QStringList{id} << "Amp-1" << "absent"
        << "db_browse_conmon_device_resolved: Resolve Error: txt record 'process' field missing or empty for conmon device \"Amp-1\"";
    QTest::newRow("safe mode device")
        << int(DB_BROWSE_INDEX_SAFE_MODE) << "Amp-1" << QStringList{id, "process=2", "safe=3"} << "Amp-1"
        << "flags=8 host=amphost safeid=001dc1fffe0a0b0c:2 arcp=0.0.0 router=0.0.0 info= safe=3" << "";
    // The missing id is logged as an error here too, yet the device is merged, with its safe value
    // and without an identifier.
    QTest::newRow("safe mode device without id is merged")
        << int(DB_BROWSE_INDEX_SAFE_MODE) << "Amp-1" << QStringList{"safe=1"} << "Amp-1"
        << "flags=8 host=amphost !safeid= safe=1"
        << "db_browse_safe_mode_device_resolved: Resolve Error: txt record 'id' field missing or empty for safe mode conmon device \"Amp-1\"";
    // Flags are printed in hexadecimal, so 20 is bit 5. Missing version parts become zero: "1.0"
    // gives 1.0.0.
    QTest::newRow("via device")
        << int(DB_BROWSE_INDEX_VIA_DEVICE) << "PC-1" << QStringList{id, "process=9", "vers_min=1.0", "vers_curr=1.4.2"}
        << "PC-1" << "flags=20 host=amphost id=001dc1fffe0a0b0c:9 arcp=0.0.0 router=0.0.0 info= safe=0 port=4440 vmin=1.0.0 vcur=1.4.2" << "";
    QTest::newRow("via device with an 8-character id")
        << int(DB_BROWSE_INDEX_VIA_DEVICE) << "PC-1" << QStringList{"id=001dc1ff", "process=9", "vers_min=1.0", "vers_curr=1.4.2"}
        << "PC-1" << "absent"
        << "db_browse_via_device_resolved: Resolve Error: txt record 'id' field missing or empty for via device \"PC-1\"";
}

void TestDbBrowseHandlers::resolved()
{
    QFETCH(int, type);
    QFETCH(QString, instance);
    QFETCH(QStringList, txt);
    QFETCH(QString, device);
    QFETCH(QString, expect);
    QFETCH(QString, logged);
    // Indexed with the row's type, so the order must follow the DB_BROWSE_INDEX_ values.
    static const db_browse_resolved_fn handlers[] = {
        db_browse_media_device_resolved, db_browse_media_channel_resolved, db_browse_conmon_device_resolved,
        db_browse_safe_mode_device_resolved, db_browse_upgrade_mode_device_resolved, db_browse_via_device_resolved};

    db_resolve r{};
    r.browse = m_browse;
    r.network = 0;
    r.type_index = unsigned(type);
    qstrncpy(r.name, instance.toLatin1().constData(), sizeof r.name);
    const QByteArray record = txtRecord(txt);
    // The port is passed in network byte order, and the via row expects it back as 4440. The
    // record is a named variable because the handler gets a pointer into its bytes.
    handlers[type](&r, "amphost", htons(4440), quint16(record.size()),
                   reinterpret_cast<const unsigned char *>(record.constData()));

    const db_browse_device *d = db_browse_tree_find_device(db_browse_get_tree(m_browse), device.toLatin1().constData());
    const QString got = describe(d);
    if (expect == QLatin1String("absent"))
        QCOMPARE(got, expect);
    else
        for (const QString &word : expect.split(' ')) {
            if (word.startsWith('!'))
                QVERIFY2(!got.contains(word.mid(1)), qPrintable(got + " has " + word.mid(1)));
            else
                QVERIFY2(got.contains(word), qPrintable(got + " lacks " + word));
        }
    // The tree was empty before the call, so finding the device means that it was added, and a
    // refusal must leave the flag at 0.
    QCOMPARE(m_browse->changed, d ? 1 : 0);
    QCOMPARE(m_browse->pass_error, AUD_SUCCESS);
    if (!logged.isEmpty())
        QVERIFY2(g_log.contains(logged), qPrintable(g_log.join('\n')));
}

// A removal whose name has no "@" must leave the tree alone. A well-formed one then takes the
// channel, and with it the device, which had no service of its own.
void TestDbBrowseHandlers::lostChannelWithoutAt()
{
    db_browse_tree *tree = db_browse_get_tree(m_browse);
    aud_formats f;
    aud_formats_init(&f);
    // No change flag is passed, so m_browse->changed is still 0 for the first check.
    QCOMPARE(db_browse_tree_update_default_channel(tree, 0, "Amp-1", "01", 1, &f, nullptr), AUD_SUCCESS);
    db_browse_media_channel_lost(m_browse, 0, "01-Amp-1");
    QCOMPARE(m_browse->changed, 0);
    QVERIFY(g_log.contains("db_browse_media_channel_lost: Browse error:... no '@' in name \"01-Amp-1\""));
    db_browse_media_channel_lost(m_browse, 0, "01@AMP-1");
    QCOMPARE(m_browse->changed, 1);
    QCOMPARE(db_browse_tree_get_num_devices(tree), 0u);
}

TZN_TEST_APPLESS_MAIN(TestDbBrowseHandlers)
#include "tst_db_browse_handlers.moc"
