// Encode and decode throughput of the Kaldo codec, per message type.
// Usage: bench_kaldo_codec [seconds per measurement, default 0.5]

#include "kaldo_codec.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A small DER writer for the bodies that only devices send.
Bytes Tlv(uint8_t tag, const Bytes &content)
{
    Bytes out{tag};
    const size_t n = content.size();
    // DER wants the shortest length form that fits: 6 bytes of content give the single byte 06,
    // 200 give 81 C8, and 1452 give 82 05 AC. Two length bytes are the most written here, so
    // content must stay under 65536 bytes.
    if (n < 0x80) {
        out.push_back(uint8_t(n));
    } else if (n < 0x100) {
        out.push_back(0x81);
        out.push_back(uint8_t(n));
    } else {
        out.push_back(0x82);
        out.push_back(uint8_t(n >> 8));
        out.push_back(uint8_t(n));
    }
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

// Joins already encoded values without adding a header; the caller wraps the result in Seq or Tlv
// when it needs one.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Int(int64_t v)
{
    // Sixteen bytes are ample: a 64-bit integer takes at most ten, with tag and length. The
    // encoder moves the cursor past what it wrote, so the range from buffer to cursor is the
    // encoded value.
    uint8_t buffer[16];
    uint8_t *cursor = buffer;
    size_t remaining = sizeof buffer;
    CKaldoCodec::ber_encode_integer(&cursor, &remaining, v);
    return Bytes(buffer, cursor);
}

Bytes Oct(size_t n, uint8_t fill) { return Tlv(0x04, Bytes(n, fill)); }
Bytes Null() { return Bytes{0x05, 0x00}; }
Bytes Seq(const Bytes &c) { return Tlv(0x30, c); }

Bytes Pdu(int kind, int subtype, const Bytes &fields)
{
    // The body's tag carries the subtype in its low five bits: subtype 9 gives 0x69, subtype 20
    // gives 0x74. This short form holds only for subtypes below 31.
    Bytes pdu = Seq(Cat({Int(kind), Int(1234), Oct(6, 0x11), Oct(6, 0x22), Tlv(uint8_t(0x60 | subtype), fields)}));
    // The zero padding follows the outer sequence and is not counted in its length, which Seq has
    // already written.
    if (pdu.size() < KALDO_MIN_PDU_SIZE)
        pdu.resize(KALDO_MIN_PDU_SIZE, 0);
    return pdu;
}

std::unique_ptr<StKaldoMessage> Message(int kind, int subtype)
{
    std::unique_ptr<StKaldoMessage> m(new StKaldoMessage);
    // Zeroing the whole message lets each fill function set only the fields that matter to its
    // case; payload bytes it leaves alone are encoded as zeros.
    std::memset(m.get(), 0, sizeof *m);
    m->kind = kind;
    m->subtype = subtype;
    m->sequence = 1234;
    std::memset(m->source, 0x11, 6);
    std::memset(m->destination, 0x22, 6);
    return m;
}

double g_seconds = 0.5;
// Results are added to this volatile so that the compiler cannot drop the measured calls as
// unused.
volatile size_t g_sink = 0;

// Runs op in batches until the time is up; returns operations per second.
double Rate(const std::function<void()> &op)
{
    using Clock = std::chrono::steady_clock;
    for (int i = 0; i < 1000; ++i)
        op(); // warm-up
    size_t count = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    // The clock is read once per 1000 operations, which keeps its cost out of the rate. At least
    // one batch runs, so the count is never zero, and a run can exceed the time limit by up to one
    // batch.
    do {
        for (int i = 0; i < 1000; ++i)
            op();
        count += 1000;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < g_seconds);
    return double(count) / elapsed;
}

std::string Format(double rate)
{
    char text[32];
    std::snprintf(text, sizeof text, "%12.0f", rate);
    return text;
}

// A case without a message is a reply built by hand, and gets a decode rate only.
struct Case {
    std::string name;
    std::unique_ptr<StKaldoMessage> message; // set: encoded by the codec
    Bytes bytes;                             // what is decoded
};

} // namespace

int main(int argc, char **argv)
{
    // atof returns 0 for text that is no number, so such an argument, like zero or a negative one,
    // falls back to half a second.
    if (argc > 1)
        g_seconds = std::atof(argv[1]) > 0 ? std::atof(argv[1]) : 0.5;

    // Static because the fill function that takes its address captures nothing, as its conversion
    // to a plain function pointer requires. The message keeps that pointer, so the data must also
    // live through the measurements.
    static StExtFuncData portAll;
    StExtFuncItem item;
    item.indexKind = 14;
    const int32_t index[6] = {1, 2, 0, 4, 5, 6};
    std::memcpy(item.index, index, sizeof index);
    item.list = {1, 2, 3, 4, 5, 6, 7, 8};
    portAll.items.push_back(item);

    std::vector<Case> cases;
    // Encodes the filled message once, both to stop early if the codec refuses it and to obtain
    // the bytes for the decode measurement.
    auto request = [&cases](const char *name, int kind, int subtype, void (*fill)(StKaldoMessage &)) {
        Case c;
        c.name = name;
        c.message = Message(kind, subtype);
        fill(*c.message);
        Bytes buffer(1600);
        size_t length = 0;
        if (CKaldoCodec::pdu_encode(buffer.data(), buffer.size(), c.message.get(), &length) != 0) {
            std::fprintf(stderr, "cannot encode %s\n", name);
            std::exit(1);
        }
        // Cuts the buffer to the encoded length, so that decoding is not handed the unused tail.
        buffer.resize(length);
        c.bytes = buffer;
        cases.push_back(std::move(c));
    };
    auto reply = [&cases](const char *name, const Bytes &bytes) {
        Case c;
        c.name = name;
        c.bytes = bytes;
        cases.push_back(std::move(c));
    };

    request("0/0 search request (32 MACs)", 0, 0, [](StKaldoMessage &m) {
        m.body.searchRequest.word = 30;
        m.body.searchRequest.switchMacCount = 32;
    });
    request("0/6 cancel", 0, 6, [](StKaldoMessage &) {});
    request("0/8 parameter request", 0, 8, [](StKaldoMessage &m) {
        m.body.paramRequest.operation = 2;
        m.body.paramRequest.paramId = 0x0113;
        m.body.paramRequest.valueKind = KALDO_VALUE_NULL;
        m.body.paramRequest.indexKind = 1;
        m.body.paramRequest.indexValue1 = 5;
    });
    request("2/4 file block (512 B)", 2, 4, [](StKaldoMessage &m) { m.body.fileData.dataLength = 512; });
    request("3/0 extended-function request", 3, 0, [](StKaldoMessage &m) {
        m.body.extFuncRequest.operation = 2;
        m.body.extFuncRequest.functionId = 525;
        m.body.extFuncRequest.functionData = &portAll;
    });
    request("5/2 image block (512 B)", 5, 2, [](StKaldoMessage &m) { m.body.block.dataLength = 512; });
    request("8/0 bulk transfer start", 8, 0, [](StKaldoMessage &m) {
        m.body.bulkStart.valueKind = KALDO_VALUE_OCTETS;
        m.body.bulkStart.octetLength = 4;
    });
    request("8/2 bulk data (1452 B)", 8, 2, [](StKaldoMessage &m) { m.body.bulkData.dataLength = 1452; });

    Bytes macs;
    // Each address takes 8 bytes with its header, so the list holds 1200 bytes and its sequence
    // needs the two-byte length 82 04 B0.
    for (int i = 0; i < 150; ++i)
        macs = Cat({macs, Oct(6, uint8_t(i))});
    reply("0/1 search reply (150 MACs)",
          Pdu(0, 1, Cat({Int(1), Oct(6, 1), Int(2), Oct(40, 'm'), Oct(20, 's'), Seq(macs)})));
    reply("0/9 parameter reply", Pdu(0, 9, Cat({Int(0), Int(0), Oct(32, 'v')})));
    reply("0/20 link up", Pdu(0, 20, Cat({Int(5), Int(13)})));
    reply("2/5 file block reply (512 B)", Pdu(2, 5, Cat({Int(0), Int(1), Oct(512, 'f')})));
    Bytes elements;
    // Forty groups of four values make the 160 elements in the case's name.
    for (int i = 0; i < 40; ++i)
        elements = Cat({elements, Seq(Cat({Int(i), Int(1000 + i), Oct(8, 'e'), Null()}))});
    reply("3/1 extended-function reply (160 elements)", Pdu(3, 1, Cat({Int(0), Int(0), Seq(elements)})));
    reply("4/0 trap", Pdu(4, 0, Cat({Tlv(0x04, Bytes{0x0C, 0x01}), Seq(Cat({Int(1), Seq(Cat({Int(0), Int(1), Int(3), Oct(6, 7)}))}))})));
    reply("8/3 bulk data reply (1452 B)", Pdu(8, 3, Cat({Int(0), Int(1), Oct(1452, 'b')})));

    std::printf("%-44s %12s %12s\n", "message (kind/subtype)", "encode/s", "decode/s");
    // One message and one output buffer serve all cases, which keeps their allocation out of the
    // timed loops.
    std::unique_ptr<StKaldoMessage> decoded(new StKaldoMessage);
    Bytes out(1600);
    for (Case &c : cases) {
        std::string encode = "           -";
        if (c.message) {
            const StKaldoMessage *message = c.message.get();
            encode = Format(Rate([&] {
                size_t length = 0;
                CKaldoCodec::pdu_encode(out.data(), out.size(), message, &length);
                g_sink = g_sink + length;
            }));
        }
        const std::string decode = Format(Rate([&] {
            if (CKaldoCodec::pdu_decode(decoded.get(), c.bytes.data(), c.bytes.size()) != 0) {
                std::fprintf(stderr, "cannot decode %s\n", c.name.c_str());
                std::exit(1);
            }
            // Decoding this type leaves an element array for the caller to free; without this,
            // every iteration would leak one. The free is therefore part of the measured time.
            if (decoded->kind == 3 && decoded->subtype == 1)
                std::free(decoded->body.extFuncReply.elements);
            g_sink = g_sink + size_t(decoded->subtype);
        }));
        std::printf("%-44s %s %s\n", c.name.c_str(), encode.c_str(), decode.c_str());
    }

    // Bulk data replies while fragments are collected (mode 2): each reply
    // also fills a slot and carries all ten slots.
    std::unique_ptr<StKaldoMessage> start = Message(8, 0);
    // The encoded start message is not used afterwards: the call is made for its effect on the
    // codec, which the decodes below depend on. It comes after the table so that the plain 8/3 row
    // is measured first.
    start->body.bulkStart.mode = KALDO_BULK_MODE_FRAGMENTS;
    start->body.bulkStart.valueKind = KALDO_VALUE_NULL;
    size_t length = 0;
    CKaldoCodec::pdu_encode(out.data(), out.size(), start.get(), &length);
    const Bytes bulk = Pdu(8, 3, Cat({Int(0), Int(1), Oct(1452, 'b')}));
    const std::string fragments = Format(Rate([&] {
        CKaldoCodec::pdu_decode(decoded.get(), bulk.data(), bulk.size());
        g_sink = g_sink + size_t(decoded->fragmentMode);
    }));
    std::printf("%-44s %12s %s\n", "8/3 bulk data reply, mode 2 (fragment slots)", "-", fragments.c_str());
    return 0;
}
