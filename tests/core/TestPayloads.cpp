/*
 * Checks pdf_done_payload's JSON text as exact strings, so key order and escaping are fixed: a
 * nullopt error means ok true with a null error, any error text means ok false.
 */
#include "core/Payloads.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

TEST(Payloads, PdfDoneListsPathOkErrorInThatOrder)
{
    EXPECT_EQ(quillmere::pdf_done_payload("/tmp/Out \"1\".pdf", std::nullopt),
        R"({"path":"/tmp/Out \"1\".pdf","ok":true,"error":null})");
    EXPECT_EQ(quillmere::pdf_done_payload("", "the PDF could not be written"),
        R"({"path":"","ok":false,"error":"the PDF could not be written"})");
    // A failure without text is still a failure.
    EXPECT_EQ(quillmere::pdf_done_payload("a.pdf", ""), R"({"path":"a.pdf","ok":false,"error":""})");
}

// Invalid UTF-8 bytes must not throw; each comes back as the same three-byte sequence, so the text
// still parses.
TEST(Payloads, PdfDoneSurvivesAPathThatIsNotUtf8)
{
    std::string payload;
    ASSERT_NO_THROW(payload = quillmere::pdf_done_payload("caf\xE9.pdf", "No such file \xFF"));
    const auto parsed = nlohmann::json::parse(payload);
    EXPECT_EQ(parsed["path"], "caf\xEF\xBF\xBD.pdf");
    EXPECT_EQ(parsed["error"], "No such file \xEF\xBF\xBD");
}

}
