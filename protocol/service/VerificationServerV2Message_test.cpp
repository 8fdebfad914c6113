/*
 * Decodes a hand-written record stream, then checks that encoding gives the same bytes back and
 * that the text dump masks the password.
 */
#include "protocol/service/VerificationServerV2Message.h"

#include "framework/messaging/TestBytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Zeq::Ng::Messaging::Testing::DecodeHex;
using Zeq::Ng::Messaging::Testing::EncodedHex;
using Zeq::Ng::Messaging::Testing::HexOf;

TEST(VerificationServerV2Message, PasswordNeverShowsAndElementsNameTheirType)
{
    // MD5("Password") and MD5("VerificationInfo").
    const std::string records = "dc647eb65e6711e1 00000008 01 00000003 70 77 00"
                                " 763a9a29800af7de 0000001b 00000001 00000013 01 00000002 31 00 00000002"
                                " 07e6 01 02 03 04 05 01";
    // The first payload is 8 bytes: a flag, the length 3 and "pw" with its NUL. The second is 27:
    // the count 1, the element length 19 and the element, where 07e6 is the year 2022.
    CVerificationServerV2Message message;
    ASSERT_TRUE(DecodeHex(message, records));
    EXPECT_EQ(EncodedHex(message), HexOf(records));
    EXPECT_EQ(message.ToString(),
        "Password:\n"
        "  Password (secret)= *****\n"
        "VerificationInfo (array[1]):\n"
        "  Element[0]:\n"
        "    Phonenumber        = \"1\"\n"
        "    Verificationtype   = Narrator (2)\n"
        "    UtcVerificationTime= 2022-01-02 03:04:05\n"
        "    ValidForPayment    = true");
}

} // namespace
