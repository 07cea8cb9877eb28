/* ConMon datagrams from the server and the Audinate bodies inside them. The
 * first byte picks the path: even, a server-protocol datagram goes through
 * the received-message check and, when it passes, through every reader and
 * the log printer, and an embedded ConMon message's body through the
 * Audinate readers; odd, the rest is an Audinate body on its own. Every
 * input is handed over in a buffer of exactly its size. */
#include "conmon_audinate.h"
#include "conmon_audinate_bodies.h"
#include "conmon_server_message.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

/* Throws the same bytes at many readers regardless of what the bytes claim to be, so a reader
   cannot count on being called for the right message type. Control runs from the entry point
   either to server_readers, which passes the body of an embedded message on to audinate_readers,
   or to audinate_readers directly; that one ends in the table-driven readers. Most results are
   dropped, since the harness asserts nothing itself and a fault shows only as a crash or sanitizer
   report. The logger is the one thing kept between inputs. */
int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

/* Every field of the tables, every record list, and the readers of placed
   parts, bitmaps and range lists, whatever the body's type says. */
static void audinate_table_readers(const uint8_t *b, size_t len)
{
    char text[1500];
    uint32_t u32;
    uint16_t count;
    aud_error e;
    for (int i = 0; i < CONMON_AUDINATE_FIELD_COUNT; i++) {
        conmon_audinate_field_id id = (conmon_audinate_field_id)i;
        const conmon_audinate_field *f = conmon_audinate_field_get(id);
        uint16_t n = 1;
        /* Only record fields repeat; other fields are read once, at r = 0. One index past the
           count is tried too: a count of 3 gives n = 4, so r runs 0 to 3 and r = 3 names no
           record. The test before the addition caps n at 40 and keeps a count of 65535 from
           wrapping to 0. */
        if (f->base == CONMON_AUDINATE_BASE_RECORD) {
            conmon_audinate_list_count(b, len, (conmon_audinate_list_id)f->list, &n);
            n = n < 40 ? (uint16_t)(n + 1) : 40;
        }
        for (uint16_t r = 0; r < n; r++) {
            /* The reader must suit the field's kind: both text kinds go through the text buffer,
               bytes come back with their status in e, and whatever is left is read as a number. */
            if (f->kind == CONMON_AUDINATE_FIELD_TEXT || f->kind == CONMON_AUDINATE_FIELD_TEXT_AT)
                conmon_audinate_read_text(b, len, id, r, text, sizeof text);
            else if (f->kind == CONMON_AUDINATE_FIELD_BYTES)
                conmon_audinate_field_bytes(b, len, id, r, &e);
            else
                conmon_audinate_read_field(b, len, id, r, &u32);
        }
    }
    /* The lists are walked again on their own, so that each is visited even if no field refers to
       it. The <= asks for one record past the last, and an empty list is still asked for record 0. */
    for (int l = 0; l < CONMON_AUDINATE_LIST_COUNT; l++)
        if (conmon_audinate_list_count(b, len, (conmon_audinate_list_id)l, &count) == AUD_SUCCESS)
            for (uint32_t r = 0; r <= count && r < 40; r++)
                conmon_audinate_list_record(b, len, (conmon_audinate_list_id)l, (uint16_t)r, NULL);
    conmon_audinate_clock_port_search(b, len);
    if (conmon_audinate_read_ifstats_count(b, len, &count) == AUD_SUCCESS)
        for (uint32_t i = 0; i <= count && i < 20; i++) {
            uint32_t counters[CONMON_AUDINATE_IFSTATS_COUNTERS];
            conmon_audinate_ifstats_search(b, len, (uint16_t)i, counters);
        }
    conmon_audinate_query_size(b, len);
    conmon_audinate_address a;
    conmon_audinate_endpoint p;
    conmon_audinate_read_optional_address(b, len, &a);
    conmon_audinate_read_optional_endpoint(b, len, &p);
    conmon_audinate_device_record d;
    if (conmon_audinate_device_list_count(b, len, &count) == AUD_SUCCESS)
        for (uint32_t i = 0; i <= count && i < 40; i++)
            conmon_audinate_device_list_get(b, len, (uint16_t)i, &d);
    /* No count is asked for here, so fixed indexes are tried however short the body is; the bitmap
       loop below does the same with bits 0 to 511. */
    for (uint32_t i = 0; i < 40; i++)
        conmon_audinate_ranges_get(b, len, (uint16_t)i, NULL, NULL, NULL);
    for (uint32_t ch = 0; ch < 8 * 64; ch++)
        conmon_audinate_bitmap_test(b, len, (uint16_t)ch);
}

/* Runs the per-message readers, then the table readers, on one body. Counts are used only after a
   successful read, and each loop goes one index beyond the count, up to a cap that keeps a large
   claimed count from slowing the run. */
static void audinate_readers(const uint8_t *b, size_t len)
{
    uint32_t u32a, u32b;
    uint16_t u16, count;
    char text[CONMON_AUDINATE_NAME_TEXT];
    conmon_audinate_interface iface;
    conmon_audinate_read_srate(b, len, &u32a, &u32b, &u16);
    conmon_audinate_read_pullup(b, len, &u32a, &u32b);
    conmon_audinate_read_capabilities(b, len, &u32a);
    conmon_audinate_read_manufacturer_name(b, len, text);
    conmon_audinate_read_model_name(b, len, text);
    if (conmon_audinate_read_interface_count(b, len, &count) == AUD_SUCCESS)
        for (uint32_t i = 0; i <= count && i < 70; i++)
            conmon_audinate_read_interface(b, len, (uint16_t)i, &iface);
    conmon_audinate_read_device_flags(b, len, &u16);
    if (conmon_audinate_read_ifstats_count(b, len, &count) == AUD_SUCCESS)
        for (uint32_t i = 0; i <= count && i < 20; i++) {
            /* The result of the record count call is not checked, so the starting 0 gives the loop
               below a defined bound even if the call fails without writing it; record 0 is then
               still tried. */
            uint16_t records = 0;
            uint32_t counters[CONMON_AUDINATE_IFSTATS_COUNTERS];
            conmon_audinate_read_ifstats_record_count(b, len, (uint16_t)i, &records);
            for (uint32_t r = 0; r <= records && r < 20; r++)
                conmon_audinate_read_ifstats_record(b, len, (uint16_t)i, (uint16_t)r, counters);
        }
    conmon_audinate_read_clock_lock(b, len, &u16, &count);
    conmon_audinate_read_clock_mute(b, len, &u16);
    if (conmon_audinate_read_clock_port_count(b, len, &count) == AUD_SUCCESS)
        for (uint32_t i = 0; i <= count && i < 100; i++)
            conmon_audinate_read_clock_port_state(b, len, (uint16_t)i, &u16);
    audinate_table_readers(b, len);
}

/* The caller must have made sure that len covers at least the server header. The message's own
   type is not consulted here, so a single datagram is read as every kind in turn. */
static void server_readers(const conmon_server_message *m, size_t len)
{
    char name[CONMON_NAME_LENGTH], domain[CONMON_DOMAIN_NAME_LENGTH];
    uint16_t u16, count;
    conmon_channel_type type;
    conmon_channel_direction dir;
    int flag;
    aud_utime timeout;
    const conmon_message *e = NULL;
    conmon_server_info info;
    conmon_networks networks;
    conmon_subscription sub;
    conmon_legacy_metering_entry entry;

    conmon_server_message_read_connect_request(m, len, name, &u16);
    conmon_server_message_read_connect_response(m, len, &info);
    conmon_server_message_read_networks_changed(m, len, &networks);
    conmon_server_message_read_remote_control_allowed(m, len, &flag);
    conmon_server_message_read_device_name(m, len, name);
    conmon_server_message_read_domain_name(m, len, domain);
    conmon_server_message_read_register(m, len, &type, &dir, &u16);
    conmon_server_message_read_subscribe(m, len, &type, name, &u16);
    if (conmon_server_message_read_subscription_list(m, len, &dir, &count) == AUD_SUCCESS)
        for (uint32_t i = 0; i <= count && i < 200; i++)
            conmon_server_message_read_subscription(m, len, (uint16_t)i, &sub);
    if (conmon_server_message_read_legacy_metering_header(m, len, &type, &dir, &count, &u16) == AUD_SUCCESS)
        for (uint32_t i = 0; i <= count && i < 500; i++)
            conmon_server_message_read_legacy_metering_entry(m, len, (uint16_t)i, &entry);
    /* e is followed only after success, as it starts out NULL. The size handed on is the one the
       embedded message reports, not len, which spans the whole datagram. */
    if (conmon_server_message_read_send_message(m, len, &type, &timeout, name, &e) == AUD_SUCCESS)
        audinate_readers(e->body, conmon_message_get_body_size(e));
    if (conmon_server_message_read_channel_message(m, len, &type, &dir, name, &e) == AUD_SUCCESS)
        audinate_readers(e->body, conmon_message_get_body_size(e));
}

/* Gives the logger a callback to deliver to, so lines are produced in full and then dropped. */
static void discard(aud_logger *logger, const char *timestamp, aud_log_level level, const char *text, size_t len)
{
    (void)logger;
    (void)timestamp;
    (void)level;
    (void)text;
    (void)len;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static aud_logger *logger;
    /* An empty input has no path byte, and size - 1 would wrap around to a huge value. */
    if (size < 1)
        return 0;
    /* An input of one byte leaves nothing after the path byte; asking for 1 byte instead of 0 then
       keeps NULL meaning failure only, as malloc(0) may return NULL. The copy also starts at an
       aligned address, which data + 1 need not do, and that matters for the cast to a message
       below. */
    uint8_t *exact = malloc(size - 1 ? size - 1 : 1);
    if (!exact)
        return 0;
    memcpy(exact, data + 1, size - 1);
    size_t len = size - 1;
    if (data[0] & 1) {
        audinate_readers(exact, len);
    } else {
        /* The readers check lengths themselves, so they run on every
           input; the printer only on what passes the check, as the client
           does. */
        const conmon_server_message *m = (const conmon_server_message *)exact;
        /* Shorter datagrams skip the readers but still reach the check below, which is given the
           length and so sees truncated headers too. */
        if (len >= CONMON_SERVER_HEADER_SIZE)
            server_readers(m, len);
        if (conmon_server_message_validate(exact, len) == 0) {
            /* Built when the first datagram passes the check and reused afterwards; if creation
               fails, the next passing datagram tries again. */
            if (!logger) {
                logger = aud_logger_new();
                if (logger) {
                    /* Every line is formatted, none is written. */
                    aud_logger_set_level(logger, AUD_LOG_VERBOSE);
                    /* Silencing all outputs has to come before the callback output is raised,
                       because the loop covers that output as well and would turn it off again. */
                    for (int o = 0; o < AUD_LOG_OUTPUT_COUNT; o++)
                        aud_logger_set_output_level(logger, (aud_log_output)o, AUD_LOG_NONE);
                    aud_logger_set_callback(logger, discard);
                    aud_logger_set_output_level(logger, AUD_LOG_OUTPUT_CALLBACK, AUD_LOG_VERBOSE);
                }
            }
            conmon_server_message_log(logger, AUD_LOG_DEBUG, "", m, len);
        }
    }
    /* Both paths end here, and m points into this buffer, so it can be released only after the
       last reader and the printer are done. */
    free(exact);
    return 0;
}
