/* AES67 stream announcements: the SAP packet header (RFC 2974) and the SDP
 * session description (RFC 4566) it carries, read into one fixed session
 * record. Plain functions over a caller's buffer; nothing is allocated. */
#ifndef AES67_SDP_H
#define AES67_SDP_H

#include <stddef.h>
#include <stdint.h>

#include "aud_error.h"

#ifdef __cplusplus
extern "C" {
#endif

/* SAP message types (the header's T bit). */
enum {
	DB_SAP_MESSAGE_ANNOUNCEMENT = 0,
	DB_SAP_MESSAGE_DELETION = 1
};

/* Which description lines were read. */
enum {
	DB_SDP_LINE_ORIGIN = 0x1,
	DB_SDP_LINE_CONNECTION = 0x2,
	DB_SDP_LINE_TIMING = 0x4,
	DB_SDP_LINE_MEDIA = 0x8
};

/* Which attributes were read. */
enum {
	DB_SDP_ATTR_RTPMAP = 0x1,
	DB_SDP_ATTR_PTIME = 0x2,
	DB_SDP_ATTR_REFCLK = 0x4,
	DB_SDP_ATTR_MEDIACLK = 0x8
};

/* Stream direction as the description states it. */
enum {
	DB_SDP_DIRECTION_NONE = 0,
	DB_SDP_DIRECTION_RECVONLY = 1,
	DB_SDP_DIRECTION_SENDRECV = 2,
	DB_SDP_DIRECTION_SENDONLY = 3
};

/* Origin address type of an IPv4 origin. */
#define DB_SDP_ADDRTYPE_IPV4 2

/* Text fields hold at most their size minus one characters and are always
 * terminated. */
#define DB_SDP_USERNAME_SIZE 16
#define DB_SDP_SESSION_NAME_SIZE 64
#define DB_SDP_SESSION_INFO_SIZE 128
#define DB_SDP_PTP_DOMAIN_SIZE 16
#define DB_SDP_MEDIA_TITLE_SIZE 128

/* A line value longer than this many characters is not read in full. */
#define DB_SDP_LINE_MAX 127

/* The SAP header before the authentication data, and the payload type that
 * must follow that data (its terminating zero byte included). */
#define DB_SAP_HEADER_SIZE 8
#define DB_SAP_PAYLOAD_TYPE "application/sdp"
#define DB_SAP_PAYLOAD_TYPE_SIZE 16

typedef struct db_sdp_description {
	uint32_t line_flags;               /* DB_SDP_LINE_* */
	uint64_t origin_session_id;
	uint64_t origin_session_version;
	uint32_t origin_address_type;      /* DB_SDP_ADDRTYPE_IPV4 once read */
	uint8_t origin_address[4];         /* network order */
	char origin_username[DB_SDP_USERNAME_SIZE];
	char session_name[DB_SDP_SESSION_NAME_SIZE];
	char session_info[DB_SDP_SESSION_INFO_SIZE];
	uint8_t connection_address[4];     /* network order */
	uint8_t connection_num_addresses;  /* 1 unless given */
	uint8_t connection_ttl;            /* 0 unless given */
	uint32_t dante_keyword;            /* non-zero: "keywds" names Dante */
	uint32_t attribute_flags;          /* DB_SDP_ATTR_* */
	uint32_t sample_rate;
	uint32_t packet_time_us;
	uint16_t bits_per_sample;
	uint16_t channels;
	uint16_t media_port;
	uint16_t media_num_ports;          /* 1 unless given */
	uint32_t direction;                /* DB_SDP_DIRECTION_* */
	uint8_t payload_type;
	uint8_t ptp_grandmaster[6];        /* EUI-48 form of the clock identity */
	char ptp_domain[DB_SDP_PTP_DOMAIN_SIZE];
	uint32_t media_clock_offset;
	char media_title[DB_SDP_MEDIA_TITLE_SIZE];
} db_sdp_description;

typedef struct db_sap_session {
	uint8_t message_type;              /* DB_SAP_MESSAGE_* */
	uint16_t message_id_hash;          /* as the packet carries it (big-endian field) */
	uint8_t source[4];                 /* originating source, as carried */
	db_sdp_description sdp;
} db_sap_session;

/* The fixed SAP header of a packet. */
typedef struct db_sap_header {
	uint8_t flags;
	uint8_t auth_length;               /* in 32-bit words */
	uint16_t message_id_hash;
	uint8_t source[4];
} db_sap_header;

/* Checks a SAP packet of len bytes: NODATA for 8 bytes or less, NOTSUPPORTED
 * for another version or an encrypted or compressed packet, INVALIDDATA for a
 * zero hash or source, or when the packet cannot hold the authentication
 * data, the payload type and at least one byte of description, or the
 * payload type is not "application/sdp". */
aud_error sap_header_check(const uint8_t *packet, size_t len);

/* Copies message type, identifier hash and originating source. */
void sap_header_to_record(const db_sap_header *header, db_sap_session *session);

/* Reads the SAP header of a packet of len bytes; INVALIDDATA when it is
 * shorter than the header. */
aud_error sap_header_read(const uint8_t *packet, size_t len, db_sap_header *header);

/* Parses len bytes of SDP text into session->sdp. Line ends are overwritten
 * in place, so text must be writable; it need not be terminated. */
aud_error sdp_parse(db_sap_session *session, char *text, size_t len);

/* Checks and parses a whole SAP packet (writable, as sdp_parse) into a cleared
 * session record: INVALIDDATA for a header that fails its check, NOTSUPPORTED
 * for a description that cannot be read. */
aud_error get_sdp_parsed_structure(uint8_t *packet, size_t len, db_sap_session *session);

/* The same session: equal origin session identifier and origin address. */
int db_sap_session_same(const db_sap_session *a, const db_sap_session *b);

#ifdef __cplusplus
}
#endif

#endif /* AES67_SDP_H */
