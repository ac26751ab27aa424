#include "HttpClient.h"

#include "HttpTestServer.h"
#include "TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <ostream>

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(served / "updates4");
        TempFolder::WriteText(served / "updates4/updates4.txt", "FILE;CORVASTA;;4;2;7;1;0;x\r\n");
        http.Hostname = "127.0.0.1";
        http.Port = server.Port();
        http.Timeout = 5;
        http.ResponseFile = local / "updates4.txt";
    }

    // Names in the local folder: a failed request leaves no part file behind.
    std::vector<std::string> LocalNames() const
    {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(local.Path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The error Get raises; the test fails when it raises none.
    EHttpError FailedGet()
    {
        try {
            http.Get();
        } catch (const EHttpError &e) {
            return e;
        }
        ADD_FAILURE() << "no error raised";
        return EHttpError(0, "");
    }

    TempFolder served, local;
    HttpTestServer server{served.Path()};
    THttpClientCom http;
};

TEST_F(HttpClientTest, GetWritesTheBodyToTheResponseFile)
{
    http.URL = "/updates4//updates4.txt";
    http.Get();
    EXPECT_EQ(http.StatusCode(), 200);
    EXPECT_EQ(TempFolder::ReadText(local / "updates4.txt"), "FILE;CORVASTA;;4;2;7;1;0;x\r\n");
    // The path goes out as the caller wrote it.
    EXPECT_THAT(server.Requests(), ElementsAre("/updates4//updates4.txt"));
    EXPECT_THAT(LocalNames(), ElementsAre("updates4.txt"));
}

TEST_F(HttpClientTest, MissingFileRaisesTheStatusAndKeepsTheOldResponse)
{
    TempFolder::WriteText(local / "updates4.txt", "older list");
    http.URL = "/updates4/nothere.txt";
    const EHttpError e = FailedGet();
    EXPECT_EQ(e.ErrorCode, 404);
    EXPECT_THAT(e.what(), HasSubstr("answered 404"));
    EXPECT_EQ(http.StatusCode(), 404);
    EXPECT_EQ(TempFolder::ReadText(local / "updates4.txt"), "older list");
    EXPECT_THAT(LocalNames(), ElementsAre("updates4.txt"));
}

TEST_F(HttpClientTest, RedirectIsAnErrorNotFollowed)
{
    http.URL = "/moved";
    EXPECT_THROW(http.Get(), EHttpError);
    EXPECT_EQ(http.StatusCode(), 302);
    EXPECT_THAT(server.Requests(), ElementsAre("/moved"));
    EXPECT_FALSE(fs::exists(local / "updates4.txt"));
}

TEST_F(HttpClientTest, ServerGoneRaisesAndWritesNothing)
{
    server.Stop();
    http.URL = "/updates4/updates4.txt";
    const EHttpError e = FailedGet();
    EXPECT_LT(e.ErrorCode, 100); // the network library's code
    EXPECT_THAT(e.what(), HasSubstr("http://127.0.0.1:"));
    EXPECT_EQ(http.StatusCode(), 0);
    EXPECT_TRUE(LocalNames().empty());
}

TEST_F(HttpClientTest, StalledServerEndsAtTheTimeout)
{
    http.Timeout = 1;
    http.URL = "/stall";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(http.Get(), EHttpError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(LocalNames().empty());
}

// The server sends a little now and then, never stalling long enough for the time-out.
TEST_F(HttpClientTest, DripEndsAtTheTimeLimit)
{
    TempFolder::WriteText(served / "updates4/slow.txt", std::string(400, 'x'));
    TempFolder::WriteText(served / "updates4/slow.txt.drip", "");
    http.TimeLimit = 1;
    http.URL = "/updates4/slow.txt";
    const auto start = std::chrono::steady_clock::now();
    const EHttpError e = FailedGet();
    EXPECT_THAT(e.what(), HasSubstr("did not end within 1 seconds"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(LocalNames().empty());
}

struct SizeCase {
    const char *trace;
    size_t bytes;
    bool endless; // sent without a length, followed by zeros for good
    bool taken;
};

void PrintTo(const SizeCase &c, std::ostream *os)
{
    *os << c.trace;
}

class HttpSizeTest : public HttpClientTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(HttpSizeTest, TakesNoMoreThanMaxSize)
{
    const SizeCase &c = GetParam();
    TempFolder::WriteText(served / "updates4/big.txt", std::string(c.bytes, 'x'));
    if (c.endless)
        TempFolder::WriteText(served / "updates4/big.txt.endless", "");
    http.MaxSize = 1000;
    http.URL = "/updates4/big.txt";
    if (c.taken) {
        http.Get();
        EXPECT_EQ(TempFolder::ReadText(local / "updates4.txt"), std::string(c.bytes, 'x'));
        return;
    }
    const EHttpError e = FailedGet();
    EXPECT_EQ(e.ErrorCode, httpErrTooLarge);
    EXPECT_THAT(e.what(), HasSubstr("larger than 1000 bytes"));
    EXPECT_TRUE(LocalNames().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, HttpSizeTest,
                         ::testing::Values(SizeCase{"at the limit", 1000, false, true},
                                           SizeCase{"announced above it", 1001, false, false},
                                           SizeCase{"without a length, endless", 10, true, false}));

TEST_F(HttpClientTest, OnBodyTakesTheBodyInsteadOfTheFile)
{
    const std::string bytes(300000, 'b');
    TempFolder::WriteText(served / "updates4/big.txt", bytes);
    http.URL = "/updates4/big.txt";
    std::string body;
    http.OnBody = [&body](const char *data, size_t size) {
        body.append(data, size);
        return true;
    };
    http.Get();
    EXPECT_EQ(body, bytes);
    EXPECT_TRUE(LocalNames().empty());

    // an error page is not handed over
    body.clear();
    http.URL = "/updates4/nothere.txt";
    const EHttpError e = FailedGet();
    EXPECT_EQ(e.ErrorCode, 404);
    EXPECT_EQ(body, "");

    // a refusal ends the request as an error
    http.URL = "/updates4/big.txt";
    http.OnBody = [](const char *, size_t) { return false; };
    EXPECT_THROW(http.Get(), EHttpError);
    EXPECT_TRUE(LocalNames().empty());
}

TEST_F(HttpClientTest, UnwritableResponseFileRaisesBeforeAnyRequest)
{
    http.URL = "/updates4/updates4.txt";
    http.ResponseFile = local / "no-such-folder/updates4.txt";
    const EHttpError e = FailedGet();
    EXPECT_EQ(e.ErrorCode, httpErrLocalFile);
    EXPECT_TRUE(server.Requests().empty());
}

struct AddressCase {
    const char *host;
    int port;
    const char *path;
    int option;
    const char *address; // empty: refused
};

void PrintTo(const AddressCase &c, std::ostream *os)
{
    std::string path = c.path;
    std::replace_if(path.begin(), path.end(), [](char ch) { return ch < ' '; }, '?');
    *os << c.host << " " << c.port << " " << path;
}

class HttpAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(HttpAddressTest, BuildsOrRefusesTheAddress)
{
    const AddressCase &c = GetParam();
    THttpClientCom http;
    http.Hostname = c.host;
    http.Port = c.port;
    http.URL = c.path;
    http.ConnectionOption = c.option;
    http.ResponseFile = "/nonexistent/x";
    if (*c.address) {
        EXPECT_EQ(http.Address(), c.address);
        return;
    }
    try {
        http.Get();
        FAIL() << "address accepted: " << http.Address();
    } catch (const EHttpError &e) {
        EXPECT_EQ(e.ErrorCode, httpErrBadAddress);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HttpAddressTest,
    ::testing::Values(
        AddressCase{"updates.corvasta.com", 80, "/updates4//updates4.txt", httpPlain,
                    "http://updates.corvasta.com:80/updates4//updates4.txt"},
        AddressCase{"updates.corvasta.com", 80, "/updates4/CORVASTAUPDATE", httpSecure,
                    "https://updates.corvasta.com:80/updates4/CORVASTAUPDATE"},
        AddressCase{"10.0.0.5", 8080, "/a_b-c.txt", 3, "http://10.0.0.5:8080/a_b-c.txt"},
        AddressCase{"", 80, "/x", httpPlain, ""},
        AddressCase{"user@evil.example", 80, "/x", httpPlain, ""},
        AddressCase{"evil.example/x?", 80, "/x", httpPlain, ""},
        AddressCase{"host:81", 80, "/x", httpPlain, ""},
        AddressCase{"updates.corvasta.com", 0, "/x", httpPlain, ""},
        AddressCase{"updates.corvasta.com", 65536, "/x", httpPlain, ""},
        AddressCase{"updates.corvasta.com", 80, "x.txt", httpPlain, ""},
        AddressCase{"updates.corvasta.com", 80, "/a b", httpPlain, ""},
        AddressCase{"updates.corvasta.com", 80, "/x\r\nHost: evil", httpPlain, ""},
        AddressCase{"updates.corvasta.com", 80, "/x?q=1", httpPlain, ""},
        AddressCase{"updates.corvasta.com", 80, "/x#frag", httpPlain, ""}));

} // namespace
