#ifndef PROTOCOL_CONVERSIONS_H
#define PROTOCOL_CONVERSIONS_H

// Small conversions of the protocol layer: byte order of the ids and
// integers on the wire, and the address and integer texts that the parameter
// accessors exchange with the switches. Stateless; any thread.

#include <QString>
#include <cstdint>

// Host order to big-endian (network) order and back. On the little-endian
// hosts the program runs on this reverses the bytes:
// SwapBytes32(0x01020304) == 0x04030201.
uint16_t SwapBytes16(uint16_t value);
uint32_t SwapBytes32(uint32_t value);
uint64_t SwapBytes64(uint64_t value);

// "24" -> "255.255.255.0". Each octet takes what is left of the prefix: 8 or
// more gives 255, 1..7 the top bits, 0 or less gives 0, so prefixes outside
// 0..32 come out as 0.0.0.0 or 255.255.255.255. False, netmask unchanged,
// when the text is not a decimal number (an optional "-" and digits).
bool PrefixLengthToNetmask(const QString &prefixLength, QString &netmask);

// "255.255.240.0" -> "20". False, prefixLength unchanged, unless the text is
// four decimal numbers 0..255 separated by "." whose 32 bits are ones
// followed by zeros.
bool NetmaskToPrefixLength(const QString &netmask, QString &prefixLength);

// True when the text is four decimal numbers 0..255 separated by "."; the
// numbers written again without leading zeros go to normalised
// ("192.168.001.010" -> "192.168.1.10"). False, normalised unchanged,
// otherwise.
bool CheckIpAddressFormat(const QString &address, QString &normalised);

// The decimal text of the value.
QString IntToString(int value);

#endif // PROTOCOL_CONVERSIONS_H
