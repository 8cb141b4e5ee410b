#include <gtest/gtest.h>

#include "instrument/device_info.h"
#include "instrument/registers.h"
#include "support/hex_bytes.h"

using namespace tuner;
using tuner_test::hex;

namespace {

// A reply as the controller frames it: address, 0x41, length byte, text, CRC.
std::string reply_with(const std::string& text) {
    std::string frame{'\x01', '\x41', static_cast<char>(text.size())};
    frame += text;
    return frame + _modbus_crc(frame);
}

}  // namespace

TEST(Scaling, MvDividesFirstAndIsNotClamped) {
    EXPECT_EQ(scale_mv(12800), 50.0);
    EXPECT_EQ(scale_mv(25600), 100.0);
    EXPECT_EQ(scale_mv(13952), 54.50000000000001);
    EXPECT_NE(scale_mv(13952), 54.5);
    EXPECT_EQ(scale_mv(30000), 117.1875);
    EXPECT_EQ(scale_mv(0), 0.0);
}

TEST(Scaling, TenthsAreUnsigned) {
    EXPECT_EQ(scale_tenths(1234), 123.4);
    EXPECT_EQ(scale_tenths(65535), 6553.5);
    EXPECT_EQ(scale_tenths(0), 0.0);
}

TEST(Crc, ModbusCheckValueLowByteFirst) {
    EXPECT_EQ(hex(_modbus_crc("123456789")), "37 4B");
    EXPECT_EQ(hex(_modbus_crc("")), "FF FF");
}

TEST(IdentifyRequest, AddressByteThenFunctionThenCrc) {
    EXPECT_EQ(hex(*_0x41_request(1)), "01 41 C0 10");
    EXPECT_EQ(hex(*_0x41_request(0)), "00 41 " + hex(_modbus_crc(std::string("\0\x41", 2))));
    // Above libmodbus' 247 but still one byte: ours to send.
    EXPECT_EQ(hex(*_0x41_request(255)), "FF 41 " + hex(_modbus_crc("\xFF\x41")));
    for (const Integer& beyond : {Integer(-1), Integer(256), *parse_integer("1180591620717411303424")})
        EXPECT_FALSE(_0x41_request(beyond)) << beyond.to_string();
}

struct IdentityCase {
    std::string text;
    std::string model, version, serial;
};

class IdentityText : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(IdentityText, SplitsIntoModelVersionSerial) {
    const auto& c = GetParam();
    const auto info = device_info_from_reply(reply_with(c.text));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->model, c.model);
    EXPECT_EQ(info->version, c.version);
    EXPECT_EQ(info->serial, c.serial);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, IdentityText,
    ::testing::Values(
        IdentityCase{"TC-8 V2.1 NO.A123", "TC-8", "V2.1", "A123"},
        IdentityCase{"TC-8 v10 no. 77", "TC-8", "v10", "77"}, IdentityCase{"MV1 V3", "M", "V1 V3", ""},
        IdentityCase{"NO.55", "", "", "55"}, IdentityCase{"TC-8", "TC-8", "", ""},
        IdentityCase{"Q17M V1.20 No.SIM00001", "Q17M", "V1.20", "SIM00001"},
        IdentityCase{"Q17M\tV1.20\x1fnO.X", "Q17M", "V1.20", "X"}, IdentityCase{"NO.no.7", "", "", "no.7"},
        IdentityCase{std::string("\0\r\n Q17U V2 \t\0", 14), "Q17U", "V2", ""},
        IdentityCase{"Q17M \xB0\xC3V1.2\xFF", "Q17M", "V1.2", ""}, IdentityCase{"Vx v", "Vx v", "", ""}));

TEST(IdentityReply, IntermediateMapKeepsTheSerialPrefix) {
    EXPECT_EQ(_parse_0x41_reply(reply_with(" TC-8 V2.1  NO.A123 "))->dump(),
              R"({"model":"TC-8","version":"V2.1","serial":"NO.A123"})");
}

TEST(IdentityReply, ShortOrEmptyRepliesGiveNone) {
    EXPECT_FALSE(_parse_0x41_reply(""));
    EXPECT_FALSE(_parse_0x41_reply(std::string("\x01\x41\x00\x12", 4)));
    // A standard exception reply: 5 bytes, no text.
    EXPECT_FALSE(_parse_0x41_reply(std::string("\x01\xC1\x01\x81\x90", 5)));
    EXPECT_FALSE(_parse_0x41_reply(reply_with(std::string(" \0\r\n\t", 5))));
    EXPECT_FALSE(_parse_0x41_reply(reply_with("\x80\xFE")));
    // Six bytes: one text byte between header and CRC.
    const auto one = device_info_from_reply(std::string("\x01\x41\x01Q\x00\x00", 6));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->model, "Q");
    EXPECT_EQ(one->version, "");
    EXPECT_EQ(one->serial, "");
}

TEST(IdentityReply, IsCompleteOnceItsLengthByteIsMet) {
    const std::string whole = reply_with("Q17M V1.20 NO.SIM00001");
    for (std::size_t n = 0; n < whole.size(); ++n)
        EXPECT_FALSE(_0x41_reply_complete(whole.substr(0, n))) << n << " of " << whole.size() << " bytes";
    EXPECT_TRUE(_0x41_reply_complete(whole));
    EXPECT_TRUE(_0x41_reply_complete(reply_with("")));
    std::string exception = tuner_test::from_hex("01 C1 01");  // 5 bytes whatever its 3rd says
    exception += _modbus_crc(exception);
    EXPECT_FALSE(_0x41_reply_complete(exception.substr(0, 4)));
    EXPECT_TRUE(_0x41_reply_complete(exception));
}

// A length byte that is too small ends no frame: no good CRC stands where it says
// the frame ends, so the reply goes on to its true end (collected until the line
// falls quiet). A garbled CRC at the right place ends none either.
TEST(IdentityReply, IsNotCompleteWhereNoGoodCrcStands) {
    std::string short_length = reply_with("Q17M V1.20 NO.SIM00001");
    short_length[2] = 2;
    for (std::size_t n = 0; n <= short_length.size(); ++n)
        EXPECT_FALSE(_0x41_reply_complete(short_length.substr(0, n))) << n;
    std::string garbled = reply_with("Q17M");
    garbled.back() ^= 0x55;
    EXPECT_FALSE(_0x41_reply_complete(garbled));
}

TEST(IdentityReply, OnlyTheBytesBetweenHeaderAndCrcCount) {
    // Length byte, address and CRC are not looked at: a wrong length byte and a
    // garbled CRC still give the text.
    std::string frame = reply_with("Q17M V1.20 NO.9");
    frame[2] = 3;
    frame.back() ^= 0x55;
    EXPECT_EQ(device_info_from_reply(frame)->to_map().dump(),
              R"({"serial":"9","model":"Q17M","version":"V1.20"})");
}

TEST(IdentityReply, OutcomeForTheLineFigures) {
    const std::string whole = reply_with("Q17M V1.20 NO.SIM00001");
    std::string garbled = whole;
    garbled.back() ^= 0x55;
    std::string exception = tuner_test::from_hex("01 C1 01");
    exception += _modbus_crc(exception);
    // A reply that ends in its CRC is good whatever its length byte says.
    std::string short_length = whole, long_length = whole;
    short_length[2] = 2;
    long_length[2] = static_cast<char>(200);
    short_length = short_length.substr(0, short_length.size() - 2);
    short_length += _modbus_crc(short_length);
    long_length = long_length.substr(0, long_length.size() - 2);
    long_length += _modbus_crc(long_length);
    const std::pair<std::string, LineOutcome> cases[] = {
        {"", LineOutcome::timeout},          {whole.substr(0, 9), LineOutcome::bad_frame},  // cut short
        {garbled, LineOutcome::bad_frame},   {whole, LineOutcome::good},
        {exception, LineOutcome::exception}, {short_length, LineOutcome::good},
        {long_length, LineOutcome::good},
    };
    for (const auto& [received, outcome] : cases)
        EXPECT_EQ(_0x41_reply_outcome(received), outcome) << tuner_test::hex(received);
}
