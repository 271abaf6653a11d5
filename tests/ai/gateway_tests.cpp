// The gateway on the wire: request shapes, error texts, retries and the providers' quirks,
// against the loopback fake provider.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <fstream>

#include "ai/ai_error.h"
#include "ai/error_translation.h"
#include "ai/image_encoding.h"
#include "ai/text_util.h"
#include "gateway_fixture.h"

namespace kelvora::ai {
namespace {

using testing::Json;

// The colour is half transparent so that formats with an alpha channel really have something to
// lose in the JPEG. The 24 by 16 size is what the OCR tests look for after the round trip.
QImage test_image(QImage::Format format = QImage::Format_RGBA8888) {
    QImage img(24, 16, format);
    img.fill(QColor(200, 30, 40, 128));
    return img;
}

// The format is named, so the data is read as JPEG and not guessed from its content. Bytes that do
// not load leave a null image, whose size and pixels fail the callers' checks.
QImage decode_jpeg_base64(const std::string& b64) {
    const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(b64));
    QImage img;
    img.loadFromData(bytes, "JPEG");
    return img;
}

// Turns an exception into its text so that a test can search it. When nothing is thrown the result
// is "(no error)", which matches none of the expected messages, so a call that wrongly succeeds
// fails the check. Only types derived from std::exception are caught.
std::string what_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

// Gives the tests their suite name and is the base of the two parameterised suites below. Server,
// recorded delays and console lines come from GatewayFixture, fresh for each test.
class Gateway : public GatewayFixture {};

// ------------------------------------------------------------ request shapes

TEST_F(Gateway, GeminiTextRequestCarriesKeyInHeaderAndTheCallersTemperature) {
    server.add_rule({{"text", "  Odpowiedź \n"}});
    auto agent = make_agent(settings("gemini", "gemini"));
    EXPECT_EQ(agent->generate_text(Prompt("Napisz coś"), 0.1), "  Odpowiedź \n");  // not trimmed

    // only_request also expects that exactly one request arrived, so a hidden retry or an extra
    // call fails here as well.
    const auto r = only_request();
    EXPECT_EQ(r.path, "/v1beta/models/gemini-pro-latest:generateContent");
    EXPECT_EQ(r.header("x-goog-api-key"), "g-key");
    EXPECT_TRUE(r.query.empty()) << "the key must never travel in the URL";
    const Json body = r.json();
    EXPECT_EQ(body["contents"][0]["role"], "user");
    EXPECT_EQ(body["contents"][0]["parts"], Json::array({{{"text", "Napisz coś"}}}));
    EXPECT_DOUBLE_EQ(body["generationConfig"]["temperature"].get<double>(), 0.1);
}

TEST_F(Gateway, OpenAiTextRequestSendsNoTemperature) {
    server.add_rule({{"text", "OK"}});
    auto agent = make_agent(settings("openai", "openai"));
    // The caller's 0.1 is accepted but must not reach the body, which is checked below.
    EXPECT_EQ(agent->generate_text(Prompt("Prompt"), 0.1), "OK");

    const auto r = only_request();
    EXPECT_EQ(r.path, "/v1/chat/completions");
    EXPECT_EQ(r.header("authorization"), "Bearer o-key");
    const Json body = r.json();
    EXPECT_EQ(body["model"], "gpt-6.2-sol");
    EXPECT_EQ(body["max_completion_tokens"], 4096);
    EXPECT_FALSE(body.contains("temperature"));
    // The OpenAI client ends a text with a newline, so "Prompt" travels as "Prompt\n".
    EXPECT_EQ(body["messages"],
              Json::parse(R"([{"role":"user","content":[{"type":"text","text":"Prompt\n"}]}])"));
}

TEST_F(Gateway, ClaudeTextRequestSendsTemperatureZeroAndVersionHeader) {
    server.add_rule({{"text", "OK"}});
    auto agent = make_agent(settings("claude", "claude"));
    // The caller asks for 0.4, yet the body must carry 0.0: for Claude the argument does not
    // decide the temperature.
    EXPECT_EQ(agent->generate_text(Prompt("Prompt"), 0.4), "OK");

    const auto r = only_request();
    EXPECT_EQ(r.path, "/v1/messages");
    EXPECT_EQ(r.header("x-api-key"), "c-key");
    EXPECT_EQ(r.header("anthropic-version"), "2023-06-01");
    // The key belongs in x-api-key alone; a bearer header as well would mean that the OpenAI style
    // of authorization leaked into this client.
    EXPECT_FALSE(r.has_header("authorization"));
    const Json body = r.json();
    EXPECT_EQ(body["model"], "claude-sonnet-5-5");
    EXPECT_EQ(body["max_tokens"], 4000);
    EXPECT_EQ(body["temperature"], 0.0);
    EXPECT_EQ(body["messages"][0]["content"], Json::parse(R"([{"type":"text","text":"Prompt"}])"));
}

TEST_F(Gateway, TwoTextsAreJoinedPerProvider) {
    server.set_script({{"default_text", "OK"}});
    auto agent = make_agent(settings("gemini", "gemini"));
    // Both routes are set to Gemini, and only the providers of the routes get a client on
    // construction. The other two have keys in the settings but must be initialised by hand before
    // they can be called.
    agent->init_provider(kelvora::ai::Provider::OpenAI);
    agent->init_provider(kelvora::ai::Provider::Claude);
    const ContentItems items{std::string("a"), std::string("b")};
    (void)agent->_call_claude("m", items);
    (void)agent->_call_openai_generic(agent->openai_client(), "m", items);
    (void)agent->_call_gemini("m", items, std::nullopt);
    const auto r = server.requests();
    ASSERT_EQ(r.size(), 3u);
    // The same two items take three shapes: Claude gets one text "ab", OpenAI one text with a
    // newline after each item, and Gemini two separate parts.
    EXPECT_EQ(r[0].json()["messages"][0]["content"][0]["text"], "ab");
    EXPECT_EQ(r[1].json()["messages"][0]["content"][0]["text"], "a\nb\n");
    EXPECT_EQ(r[2].json()["contents"][0]["parts"].size(), 2u);
    // Without a temperature the whole generationConfig object is left out, not sent empty or with
    // a null.
    EXPECT_FALSE(r[2].json().contains("generationConfig"));
}

// What one provider's OCR request must look like on the wire. The provider also selects the branch
// that reads the body and names the test instance.
struct OcrShape {
    std::string provider;
    std::string path;
    std::string model;
};

class OcrRequests : public Gateway, public ::testing::WithParamInterface<OcrShape> {};

// The three providers wrap the same content differently. Each branch below checks its own wrapping
// and pulls the prompt and the base64 images into text and images, which are then checked once for
// all providers.
TEST_P(OcrRequests, SendPromptWithContextThenImagesAsJpeg) {
    const OcrShape& p = GetParam();
    // The answer holds free text, the marker line and a JSON object. The agent must cut at the
    // marker: "Tekst" becomes raw_text and the rest is parsed into json_data.
    server.add_rule({{"text", "Tekst\n---JSON_DATA_START---\n{\"wiek\": 54}"}});
    // The report route stays on Gemini whatever the OCR provider is. A mix-up of the routes would
    // show as a wrong path for OpenAI and Claude, and as a wrong model for Gemini.
    auto agent = make_agent(settings(p.provider, "gemini"));
    // Text that looks like the body's image placeholders stays text.
    const std::string context = "pali papierosy kelvora-image-0$ \"kelvora-image-1$\"";
    const OcrResult result = agent->run_ocr_extraction(
        {test_image(), test_image(QImage::Format_Indexed8)}, scrub(context));
    EXPECT_EQ(result.raw_text, "Tekst");
    EXPECT_EQ(result.json_data, Json({{"wiek", 54}}));

    const auto r = only_request();
    EXPECT_EQ(r.path, p.path);
    EXPECT_EQ(r.model, p.model);
    const Json body = r.json();
    std::string text;
    std::vector<std::string> images;
    if (p.provider == "gemini") {
        const Json& parts = body["contents"][0]["parts"];
        // The prompt comes first and the two images after it, so there are three parts and the
        // image loops run over 1 and 2. The assertion stops the test before a missing part is
        // indexed.
        ASSERT_EQ(parts.size(), 3u);
        text = parts[0]["text"];
        for (int i = 1; i < 3; ++i) {
            EXPECT_EQ(parts[i]["inlineData"]["mimeType"], "image/jpeg");
            images.push_back(parts[i]["inlineData"]["data"]);
        }
        EXPECT_DOUBLE_EQ(body["generationConfig"]["temperature"].get<double>(), 0.1);
    } else if (p.provider == "claude") {
        const Json& content = body["messages"][0]["content"];
        ASSERT_EQ(content.size(), 3u);
        text = content[0]["text"];
        for (int i = 1; i < 3; ++i) {
            EXPECT_EQ(content[i]["type"], "image");
            EXPECT_EQ(content[i]["source"]["type"], "base64");
            EXPECT_EQ(content[i]["source"]["media_type"], "image/jpeg");
            images.push_back(content[i]["source"]["data"]);
        }
    } else {
        const Json& content = body["messages"][0]["content"];
        ASSERT_EQ(content.size(), 3u);
        text = content[0]["text"];
        // The newline is the one that the OpenAI client adds to a text. It is taken off again so
        // that the common comparison below sees the bare prompt.
        EXPECT_TRUE(text.ends_with("\n"));
        text.pop_back();
        const std::string prefix = "data:image/jpeg;base64,";
        for (int i = 1; i < 3; ++i) {
            EXPECT_EQ(content[i]["type"], "image_url");
            const std::string url = content[i]["image_url"]["url"];
            // rfind with position 0 looks for the prefix at the start only. It is an assertion
            // because substr would otherwise cut a wrong piece out of the URL and the failure
            // would surface later as a broken image.
            ASSERT_EQ(url.rfind(prefix, 0), 0u);
            images.push_back(url.substr(prefix.size()));
        }
    }
    // The prompt is rebuilt from the same scrubbed context, so the comparison covers all of it,
    // including the placeholder look-alikes that must not have been swapped for image data.
    EXPECT_EQ(text, build_ocr_prompt(scrub(context)).text());
    // Decoding proves that the payload is a complete JPEG and was not mixed up on its way into the
    // body; the size shows that nothing was scaled.
    for (const auto& b64 : images) {
        const QImage img = decode_jpeg_base64(b64);
        EXPECT_EQ(img.size(), QSize(24, 16));
        EXPECT_FALSE(img.hasAlphaChannel());
    }
}

// Instances are named by provider alone, which works while each provider has one row: GoogleTest
// requires the names within a suite to be unique.
INSTANTIATE_TEST_SUITE_P(
    Providers, OcrRequests,
    ::testing::Values(OcrShape{"gemini", "/v1beta/models/gemini-flash-latest:generateContent",
                               "gemini-flash-latest"},
                      OcrShape{"openai", "/v1/chat/completions", "gpt-6.1-terra"},
                      OcrShape{"claude", "/v1/messages", "claude-haiku-5-5"}),
    [](const auto& info) { return info.param.provider; });

TEST_F(Gateway, OcrWithoutImagesSendsPromptOnlyAndLogsTheAnswerStart) {
    // The answer is longer than the logged start: of 150 characters the console line shows 100,
    // followed by three dots.
    server.add_rule({{"text", std::string(150, 'x')}});
    auto agent = make_agent(settings("gemini", "gemini"));
    (void)agent->run_ocr_extraction({}, scrub(""));
    const Json parts = only_request().json()["contents"][0]["parts"];
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0]["text"], build_ocr_prompt(scrub("")).text());
    EXPECT_NE(std::find(console.begin(), console.end(),
                        "[DEBUG OCR] Pełna odpowiedź AI (pierwsze 100 znaków): " +
                            std::string(100, 'x') + "..."),
              console.end());
}

// The start of the answer goes to the log panel and standard output: never a patient's data.
TEST_F(Gateway, OcrAnswerStartIsLoggedScrubbed) {
    server.add_rule({{"text", "Pacjent PESEL 44051401359, tel. 601 234 567, rozpoznanie I10"}});
    auto agent = make_agent(settings("gemini", "gemini"));
    (void)agent->run_ocr_extraction({}, scrub(""));
    const std::string prefix = "[DEBUG OCR] Pełna odpowiedź AI (pierwsze 100 znaków): ";
    const auto line = std::find_if(console.begin(), console.end(),
                                   [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    // An assertion, since the checks below dereference the iterator and the end of the vector must
    // not be read.
    ASSERT_NE(line, console.end());
    EXPECT_EQ(line->find("44051401359"), std::string::npos) << *line;
    EXPECT_EQ(line->find("601 234 567"), std::string::npos) << *line;
    // The diagnosis code has to survive. Without this check, a log line with all its content wiped
    // would pass too.
    EXPECT_NE(line->find("rozpoznanie I10"), std::string::npos) << *line;
}

TEST_F(Gateway, CustomProviderUsesBaseUrlAndPlaceholderOrEmptyKey) {
    server.set_script({{"default_text", "OK"}});
    Json cfg = {{"active_provider", "custom"},
                {"custom", {{"base_url", server.openai_base_url() + "/"}}}};
    auto without_key = make_agent(cfg);
    EXPECT_EQ(without_key->generate_text(Prompt("x")), "OK");
    // A key that is present but empty differs from a missing one. The missing key is replaced by
    // CUSTOM_PLACEHOLDER_KEY, while the empty one is sent as it is.
    cfg["custom"]["key"] = "";
    auto empty_key = make_agent(cfg);
    EXPECT_EQ(empty_key->generate_text(Prompt("x")), "OK");

    const auto r = server.requests();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].path, "/v1/chat/completions");
    EXPECT_EQ(r[0].key, CUSTOM_PLACEHOLDER_KEY);
    EXPECT_EQ(r[0].json()["model"], "model");
    EXPECT_TRUE(r[1].key.empty()) << r[1].header("authorization");
    // The console repeats the base URL as configured, closing slash included, although the slash
    // does not show up in the request path.
    EXPECT_NE(std::find(console.begin(), console.end(),
                        "[INIT] Custom Provider OK: " + server.openai_base_url() + "/"),
              console.end());
}

TEST_F(Gateway, CustomProviderWithoutBaseUrlHasNoClient) {
    auto agent = make_agent({{"active_provider", "custom"}, {"custom", {{"base_url", ""}}}});
    EXPECT_EQ(agent->custom_client(), nullptr);
    // OCR does not throw on failure: the error comes back inside raw_text behind a fixed prefix.
    // Callers that want to tell an answer from an error have to look at that prefix.
    EXPECT_EQ(agent->run_ocr_extraction({}, scrub("")).raw_text,
              "[BŁĄD KRYTYCZNY OCR]: Brak klienta OpenAI/Custom.");
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(Gateway, EmptyModelNameReachesTheServerAndItsErrorComesBack) {
    server.add_rule({{"status", 404}, {"error", "models/ is not found for API version v1beta"}});
    server.add_rule({{"match", {{"api", "openai"}}},
                     {"status", 404},
                     {"error", "The model `` does not exist"},
                     {"code", "model_not_found"}});
    Json cfg = settings("gemini", "openai");
    // An empty model name is a value, not a gap to be filled with the default. The server
    // therefore sees it and its own complaint reaches the user.
    cfg["gemini"]["ocr_model"] = "";
    cfg["openai"]["report_model"] = "";
    auto agent = make_agent(cfg);
    // The two entry points report the same kind of failure differently: OCR returns it as text,
    // while generate_text throws and needs what_of.
    const OcrResult ocr = agent->run_ocr_extraction({}, scrub(""));
    EXPECT_NE(ocr.raw_text.find("Error code: 404"), std::string::npos) << ocr.raw_text;
    EXPECT_EQ(ocr.raw_text.rfind("[BŁĄD KRYTYCZNY OCR]: ", 0), 0u);
    const std::string err = what_of([&] { (void)agent->generate_text(Prompt("x")); });
    EXPECT_NE(err.find("Błąd Generowania (openai): Error code: 404"), std::string::npos) << err;
    const auto r = server.requests();
    ASSERT_EQ(r.size(), 2u);
    // With an empty name nothing stands between "models/" and the colon.
    EXPECT_EQ(r[0].path, "/v1beta/models/:generateContent");
    EXPECT_EQ(r[1].json()["model"], "");
}

// The name holds both things that can reshape a URL, dot segments and a question mark. It has to
// be escaped into a single path segment; sent raw, the part from the question mark on would become
// a query.
TEST_F(Gateway, ModelNamesCannotChangeThePath) {
    server.set_script({{"default_text", "OK"}});
    auto agent = make_agent(settings("gemini", "gemini"));
    (void)agent->_call_gemini("../../x?key=1", {std::string("p")}, std::nullopt);
    // The server decodes the path: no dot segment was resolved and no query was formed.
    const auto r = only_request();
    EXPECT_EQ(r.path, "/v1beta/models/../../x?key=1:generateContent");
    EXPECT_TRUE(r.query.empty());
}

// ------------------------------------------------------------ errors and retries

struct ErrorCase {
    std::string api;
    int status;
    // Sent by the server as it stands and expected unchanged in the error text, whether it is
    // JSON, HTML or plain words.
    std::string body;
    // Requests in total, the first one included: 1 means no retry, 3 means that two retries
    // followed and the client then gave up.
    int attempts;
};

class ErrorStatuses : public Gateway, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorStatuses, CarryStatusAndBodyAndRetryOnlyWhatIsWorthIt) {
    const ErrorCase& c = GetParam();
    // The rule has no "times" limit, so it is there for every attempt and the client stops by its
    // own count.
    server.add_rule({{"status", c.status}, {"body", c.body}});
    auto agent = make_agent(settings(c.api, c.api));
    const std::string err = what_of([&] { (void)agent->generate_text(Prompt("x")); });
    EXPECT_EQ(err.rfind("Błąd Generowania (" + c.api + "): ", 0), 0u) << err;
    EXPECT_NE(err.find("Error code: " + std::to_string(c.status) + " - " + c.body),
              std::string::npos)
        << err;
    EXPECT_EQ(static_cast<int>(server.request_count()), c.attempts);
    // Only Gemini's error adds the text about exhausted attempts, and only when there were three.
    // Comparing two booleans checks both directions: the text must be there in that case and
    // absent in all the others, including OpenAI and Claude after three attempts.
    const bool gemini_gave_up = c.api == "gemini" && c.attempts == 3;
    EXPECT_EQ(err.find("Przekroczono limit prób") != std::string::npos, gemini_gave_up) << err;
}

// The status alone does not decide. OpenAI's 429 appears twice: with insufficient_quota it is
// final after one request, with rate_limit it is tried three times. The other 4xx rows end at
// once, except 408, 409 and Gemini's 429, while 500, 503 and 529 are repeated.
INSTANTIATE_TEST_SUITE_P(
    Table, ErrorStatuses,
    ::testing::Values(
        ErrorCase{"gemini", 400, R"({"error":{"code":400,"status":"INVALID_ARGUMENT"}})", 1},
        ErrorCase{"openai", 401, R"({"error":{"code":"invalid_api_key"}})", 1},
        ErrorCase{"claude", 403, R"({"type":"error","error":{"type":"permission_error"}})", 1},
        ErrorCase{"openai", 404, R"({"error":{"code":"model_not_found"}})", 1},
        ErrorCase{"claude", 413, R"({"error":{"type":"request_too_large"}})", 1},
        ErrorCase{"openai", 429, R"({"error":{"type":"insufficient_quota"}})", 1},
        ErrorCase{"openai", 429, R"({"error":{"type":"rate_limit"}})", 3},
        ErrorCase{"gemini", 429, R"({"error":{"status":"RESOURCE_EXHAUSTED"}})", 3},
        ErrorCase{"gemini", 503, R"({"error":{"status":"UNAVAILABLE"}})", 3},
        ErrorCase{"claude", 529, R"({"error":{"type":"overloaded_error"}})", 3},
        ErrorCase{"openai", 408, "timeout", 3}, ErrorCase{"claude", 409, "conflict", 3},
        ErrorCase{"openai", 500, "<html>boom</html>", 3}),
    [](const auto& info) {
        // Provider and status are not unique, since openai 429 occurs twice. The row index keeps
        // the two apart as openai429_5 and openai429_6.
        return info.param.api + std::to_string(info.param.status) + "_" +
               std::to_string(info.index);
    });

TEST_F(Gateway, RetryAfterIsHonouredUpToSixtySeconds) {
    // Each of the first two rules serves a single request, so the call meets a 503, then a 429,
    // then the answer. The two header forms count in different units: 2 is seconds, 1500 is
    // milliseconds.
    server.add_rule({{"times", 1}, {"status", 503}, {"headers", {{"Retry-After", "2"}}}});
    server.add_rule({{"times", 1}, {"status", 429}, {"headers", {{"retry-after-ms", "1500"}}}});
    server.add_rule({{"text", "OK"}});
    auto agent = make_agent(settings("openai", "openai"));
    EXPECT_EQ(agent->generate_text(Prompt("x")), "OK");
    // The fixture's sleeper records the waits without sleeping. The values are exact because a
    // wait asked for by the server gets no jitter, unlike the client's own back-off.
    ASSERT_EQ(delays.size(), 2u);
    EXPECT_EQ(delays[0], std::chrono::milliseconds(2000));
    EXPECT_EQ(delays[1], std::chrono::milliseconds(1500));
}

// A wish beyond 60 s is neither waited for nor answered by asking again at once: the call ends
// on the first answer, which the user sees as a rate limit.
TEST_F(Gateway, RetryAfterBeyondSixtySecondsEndsTheCallAtOnce) {
    // Each row asks for more than 60 s in another form: seconds, milliseconds, a date far in the
    // future, and seconds next to a header that explicitly invites a retry. The invitation does
    // not lift the limit.
    const std::vector<Json> answers = {
        {{"status", 503}, {"headers", {{"Retry-After", "120"}}}},
        {{"status", 429}, {"headers", {{"retry-after-ms", "90000"}}}},
        {{"status", 503}, {"headers", {{"Retry-After", "Fri, 31 Dec 2100 23:59:59 GMT"}}}},
        {{"status", 529}, {"headers", {{"Retry-After", "3600"}, {"x-should-retry", "true"}}}},
    };
    for (const std::string api : {"openai", "claude", "gemini"}) {
        auto agent = make_agent(settings(api, api));
        for (const Json& answer : answers) {
            // Server log and delays live as long as the test, so both are emptied for each row;
            // otherwise the counts of the earlier rows would add up.
            server.clear_requests();
            delays.clear();
            Json rule = answer;
            rule["error"] = "slow down";
            server.set_script({{"responses", Json::array({rule, {{"text", "OK"}}})}});
            const std::string err = what_of([&] { (void)agent->generate_text(Prompt("x")); });
            EXPECT_EQ(server.request_count(), 1u) << api << " " << answer.dump();
            EXPECT_TRUE(delays.empty()) << api << " " << answer.dump();
            EXPECT_NE(err.find("slow down"), std::string::npos) << err;
            // For Gemini too the message must not speak of used-up attempts, because only one was
            // made.
            EXPECT_EQ(err.find("Przekroczono limit prób"), std::string::npos) << err;
            EXPECT_EQ(translate_ai_error(err).title, "Chwilowe Przeciążenie") << err;
        }
    }
}

// A daily quota comes back only the next day: Gemini's 429 that names one is not repeated.
TEST_F(Gateway, GeminiDailyQuotaIsNotRetried) {
    // The daily limit shows only in the quotaId of the details. The RetryInfo entry asks for a
    // repeat after 20 s and must lose against it: the quota will not be back by then.
    const Json per_day_details = Json::array(
        {{{"@type", "type.googleapis.com/google.rpc.QuotaFailure"},
          {"violations",
           Json::array({{{"quotaMetric",
                          "generativelanguage.googleapis.com/generate_content_free_tier_requests"},
                         {"quotaId", "GenerateRequestsPerDayPerProjectPerModel-FreeTier"}}})}},
         {{"@type", "type.googleapis.com/google.rpc.RetryInfo"}, {"retryDelay", "20s"}}});
    // Same structure, but the quotaId names a minute. Such a limit soon passes, so the usual three
    // attempts apply.
    const Json per_minute_details = Json::array(
        {{{"@type", "type.googleapis.com/google.rpc.QuotaFailure"},
          {"violations",
           Json::array({{{"quotaId", "GenerateRequestsPerMinutePerProjectPerModel-FreeTier"}}})}}});
    // The day can be named in two places. The first row has it in the details only and the second
    // in the message only, and each must end after one request. The third names a minute and
    // serves as the counter-check with three.
    struct Case {
        std::string message;
        Json details;
        std::size_t requests;
    } cases[] = {
        {"You exceeded your current quota, please check your plan and billing details.",
         per_day_details, 1},
        {"Quota exceeded for quota metric 'Generate Content API requests per day'", Json(), 1},
        {"You exceeded your current quota.", per_minute_details, 3},
    };
    auto agent = make_agent(settings("gemini", "gemini"));
    for (const auto& c : cases) {
        server.clear_requests();
        Json body = testing::error_body("gemini", 429, c.message, "RESOURCE_EXHAUSTED");
        // A null value means that the row has no details, so the standard error body stays as
        // error_body built it.
        if (!c.details.is_null()) body["error"]["details"] = c.details;
        server.set_script({{"responses", Json::array({{{"status", 429}, {"body", body}}})}});
        const std::string err = what_of([&] { (void)agent->generate_text(Prompt("x")); });
        EXPECT_EQ(server.request_count(), c.requests) << c.message;
        EXPECT_NE(err.find("RESOURCE_EXHAUSTED"), std::string::npos) << err;
        EXPECT_EQ(translate_ai_error(err).title, "Chwilowe Przeciążenie") << err;
    }
}

// A call limit on the thread ends a slow answer, and leaves no room for a wait that outlasts it.
TEST_F(Gateway, CallLimitEndsSlowAnswersAndLongWaits) {
    auto agent = make_agent(settings("openai", "openai"));
    server.set_script({{"responses", Json::array({{{"delay_ms", 1500}, {"text", "late"}}})}});
    {
        // Long enough for the request to reach the server on a loaded machine (under Wine a
        // 200 ms limit once ended it before the server had read it), well short of the answer.
        const http::ScopedCallLimit limit(std::chrono::milliseconds(600));
        const std::string err = what_of([&] { (void)agent->generate_text(Prompt("x")); });
        EXPECT_NE(err.find(std::string(http::DEADLINE_TEXT)), std::string::npos) << err;
        EXPECT_EQ(translate_settings_error(err).rfind("⏱️ Przekroczono czas oczekiwania", 0),
                  0u)
            << err;
    }
    // A call that ran out of time is not repeated, although other transport failures are.
    EXPECT_EQ(server.request_count(), 1u);

    server.clear_requests();
    server.set_script({{"responses", Json::array({{{"status", 503}}, {{"text", "OK"}}})}});
    // The back-off base is 20 s and the jitter takes off at most a quarter, so the first wait
    // would last at least 15 s. That cannot fit into the 5 s limit below. TearDown puts the base
    // back to 500 ms.
    http::set_retry_base_delay(std::chrono::milliseconds(20'000));
    {
        const http::ScopedCallLimit limit(std::chrono::seconds(5));
        const std::string err = what_of([&] { (void)agent->generate_text(Prompt("x")); });
        // The error is the server's 503 and not a timeout: the client sees beforehand that the
        // wait does not fit and reports what it already has.
        EXPECT_NE(err.find("Error code: 503"), std::string::npos) << err;
    }
    EXPECT_EQ(server.request_count(), 1u);
    EXPECT_TRUE(delays.empty());
    EXPECT_FALSE(http::time_left().has_value());  // the limit went with its scope
}

// A server that begins its answer and then goes quiet ends the call at the stall limit (it held
// a worker for the whole 600 s timeout); an OCR call ends at its overall budget. Both say so with
// the Polish timeout message.
TEST_F(Gateway, StalledAnswerAndCallBudgetEndWithTheTimeoutMessage) {
    auto agent = make_agent(settings("openai", "openai"));
    // One byte per second over 1.5 s is the least the transfer must achieve, which is far shorter
    // than the 30 s pause in the answer.
    http::set_stall_limit(1, std::chrono::milliseconds(1500));
    server.set_script({{"responses", Json::array({{{"stall_ms", 30'000}, {"text", "za późno"}}})}});
    const std::string err = what_of([&] { (void)agent->generate_text(Prompt("x")); });
    // The limit outlives the test and TearDown does not reset it, so it is restored straight after
    // the call, before any check.
    http::set_stall_limit(http::STALL_BYTES_PER_S, http::STALL_PERIOD);
    EXPECT_NE(err.find(std::string(http::STALL_TEXT)), std::string::npos) << err;
    EXPECT_EQ(server.request_count(), 1u);
    // The dialog and the settings page use different translators, and both must arrive at the same
    // timeout message.
    EXPECT_EQ(translate_ai_error(err).message, TIMEOUT_MESSAGE_PL) << err;
    EXPECT_EQ(translate_settings_error(err), TIMEOUT_MESSAGE_PL) << err;

    // Nothing has begun here, so no stall: the model may be working. The budget ends it.
    server.clear_requests();
    // The answer takes 3 s and the budget is 0.8 s, so the budget runs out first. Like the stall
    // limit, it has to be put back by hand afterwards.
    http::set_model_call_budget(std::chrono::milliseconds(800));
    server.set_script({{"responses", Json::array({{{"delay_ms", 3000}, {"text", "late"}}})}});
    const OcrResult ocr = agent->run_ocr_extraction({}, scrub(""));
    http::set_model_call_budget(http::MODEL_CALL_BUDGET);
    EXPECT_EQ(ocr.raw_text.rfind(std::string("[BŁĄD KRYTYCZNY OCR]: ") + TIMEOUT_MESSAGE_PL, 0), 0u)
        << ocr.raw_text;
    EXPECT_EQ(server.request_count(), 1u);
}

// One byte that is not UTF-8 inside the model's text once rejected the whole answer as "not a
// JSON object"; it becomes U+FFFD.
TEST_F(Gateway, InvalidUtf8InsideAnAnswerIsRepaired) {
    for (const char* provider : {"gemini", "openai", "claude"}) {
        SCOPED_TRACE(provider);
        auto agent = make_agent(settings(provider, provider));
        // The body is built with an ASCII marker because dump() refuses a string that is not valid
        // UTF-8. The bad byte replaces the marker only in the finished text, where nothing checks
        // it any more.
        std::string body = testing::success_body(provider, "ciMARKnienie 140/90").dump();
        body.replace(body.find("MARK"), 4, "\xC5");
        server.set_script({{"responses", Json::array({{{"body", body}}})}});
        // Only the lone lead byte is replaced: the n after it is not a continuation byte and
        // stays, as does everything behind it.
        EXPECT_EQ(agent->generate_text(Prompt("x")), "ci\xEF\xBF\xBDnienie 140/90");
    }
}

// curl refuses a header line of 2 MB with "Out of memory"; the error says what it was.
TEST_F(Gateway, GiantResponseHeaderSaysWhatHappened) {
    auto agent = make_agent(settings("openai", "openai"));
    // 2u << 20 is 2 097 152 characters in a single header line.
    server.set_script(
        {{"responses", Json::array({{{"headers", {{"X-Padding", std::string(2u << 20, 'a')}}},
                                     {"text", "OK"}}})}});
    const std::string err = what_of([&] { (void)agent->generate_text(Prompt("x")); });
    EXPECT_NE(err.find("response header larger than the allowed size"), std::string::npos) << err;
    EXPECT_EQ(err.find("Out of memory"), std::string::npos) << err;
    // The same header would come again, so the failure is final after one request.
    EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(Gateway, ServerRetryHintIsFollowedExceptForBadRequests) {
    auto agent = make_agent(settings("claude", "claude"));
    // Without the header a 503 is tried three times, so a count of one shows that the server's
    // "false" was obeyed.
    server.set_script({{"responses", Json::array({{{"status", 503},
                                                   {"headers", {{"x-should-retry", "false"}}}}})}});
    (void)what_of([&] { (void)agent->generate_text(Prompt("x")); });
    EXPECT_EQ(server.request_count(), 1u);

    server.clear_requests();
    // The opposite hint on a 400 changes nothing: the same faulty request would only be refused
    // again.
    server.set_script({{"responses", Json::array({{{"status", 400},
                                                   {"headers", {{"x-should-retry", "true"}}}}})}});
    (void)what_of([&] { (void)agent->generate_text(Prompt("x")); });
    EXPECT_EQ(server.request_count(), 1u);

    // An exhausted quota is not repeated even when the server says to.
    auto openai = make_agent(settings("openai", "openai"));
    server.clear_requests();
    // Three signals meet here: a status that is normally retried, a header asking for a retry, and
    // a code saying that the quota is gone. The code wins.
    server.set_script({{"responses", Json::array({{{"status", 429},
                                                   {"headers", {{"x-should-retry", "true"}}},
                                                   {"error", "You exceeded your current quota"},
                                                   {"code", "insufficient_quota"}}})}});
    const std::string err = what_of([&] { (void)openai->generate_text(Prompt("x")); });
    EXPECT_NE(err.find("insufficient_quota"), std::string::npos) << err;
    EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(Gateway, BackOffDoublesFromTheConfiguredBaseWithJitter) {
    http::set_retry_base_delay(std::chrono::milliseconds(100));
    server.add_rule({{"status", 502}});
    auto agent = make_agent(settings("claude", "claude"));
    (void)what_of([&] { (void)agent->generate_text(Prompt("x")); });
    // Three attempts have two waits between them, and the assertion protects the indexing below.
    ASSERT_EQ(delays.size(), 2u);
    // Jitter only shortens a wait, by up to a quarter. The first lies between 75 and 100 ms for a
    // base of 100, and the second, doubled to 200, between 150 and 200.
    EXPECT_GE(delays[0].count(), 75);
    EXPECT_LE(delays[0].count(), 100);
    EXPECT_GE(delays[1].count(), 150);
    EXPECT_LE(delays[1].count(), 200);
}

TEST_F(Gateway, UnreachableEndpointSaysConnection) {
    // Overrides the address that SetUp chose, and does so before the agent is built. Nothing
    // listens on the port, so the connection is refused. The next test's SetUp points the
    // providers at its own server again.
    testing::set_env(
        "KELVORA_GEMINI_BASE_URL",
        ("http://127.0.0.1:" + std::to_string(testing::FakeProvider::unused_port())).c_str());
    auto agent = make_agent(settings("gemini", "gemini"));
    const std::string err = what_of([&] { (void)agent->generate_text(Prompt("x")); });
    EXPECT_NE(ascii_lower(err).find("connection"), std::string::npos) << err;
    EXPECT_NE(err.find("Przekroczono limit prób"), std::string::npos) << err;
    EXPECT_EQ(delays.size(), 2u);  // transport errors are retried
    // The settings translator has to recognise the failure from the text alone, even with Gemini's
    // wording about the attempts around it.
    EXPECT_EQ(translate_settings_error(err).rfind("🔌 Błąd Połączenia", 0), 0u);
}

TEST_F(Gateway, ProxyResolverIsAskedForTheUrlAndItsChoiceIsUsed) {
    server.add_rule({{"text", "OK"}});
    const std::string dead_proxy =
        "127.0.0.1:" + std::to_string(testing::FakeProvider::unused_port());
    std::vector<std::string> asked;
    std::string bypass;
    // The lambda holds asked, bypass and dead_proxy by reference. Changing bypass later therefore
    // changes the next answer without installing a new resolver.
    http::set_proxy_resolver([&](const std::string& url) {
        std::lock_guard lock(mutex);
        asked.push_back(url);
        return http::Proxy{dead_proxy, bypass};
    });
    auto agent = make_agent(settings("openai", "openai"));
    // Through the proxy nothing answers; with the server's host bypassed it is reached directly.
    const std::string err = what_of([&] { (void)agent->generate_text(Prompt("x")); });
    EXPECT_NE(ascii_lower(err).find("connection"), std::string::npos) << err;
    // Nothing reached the server, so the request really went towards the proxy and did not fall
    // back to a direct connection.
    EXPECT_EQ(server.request_count(), 0u);
    // The same agent is used again, so the proxy choice must be asked for anew and not be kept
    // from the first call.
    bypass = "127.0.0.1";
    EXPECT_EQ(agent->generate_text(Prompt("x")), "OK");
    EXPECT_EQ(server.request_count(), 1u);
    // The resolver is removed while the locals it refers to still exist. TearDown would clear it
    // too, but runs only after the test body and its variables are gone.
    http::set_proxy_resolver({});
    std::lock_guard lock(mutex);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front().rfind(server.openai_base_url(), 0), 0u) << asked.front();
}

TEST_F(Gateway, DroppedConnectionIsRetried) {
    // The first connection is closed without an answer. It still counts as a request, which makes
    // two in the end.
    server.add_rule({{"times", 1}, {"drop", true}, {"text", "never"}});
    server.add_rule({{"text", "OK"}});
    auto agent = make_agent(settings("openai", "openai"));
    EXPECT_EQ(agent->generate_text(Prompt("x")), "OK");
    EXPECT_EQ(server.request_count(), 2u);
}

TEST_F(Gateway, MissingClientsFailWithTheirTexts) {
    // Empty settings leave both routes on their default, Gemini, and no client is created because
    // there is no key.
    auto agent = make_agent(Json::object());
    EXPECT_EQ(what_of([&] { (void)agent->generate_text(Prompt("x")); }),
              "Błąd Generowania (gemini): Brak klienta Gemini.");
    // Called directly, the provider method gives the bare text. The prefix with operation and
    // provider name is added one level up, by generate_text and run_report_generation.
    EXPECT_EQ(what_of([&] { (void)agent->_call_claude("m", {}); }), "Brak klienta Claude.");
    EXPECT_EQ(what_of([&] { (void)agent->run_report_generation(build_report_payload("{}")); }),
              "Błąd Raportu (gemini): Brak klienta Gemini.");
}

// ------------------------------------------------------------ provider quirks

TEST_F(Gateway, ClaudeDropsRefusedTemperatureAndRemembersItForTheModel) {
    // The first rule refuses whatever body mentions a temperature, and the second answers the
    // rest. The server thus behaves like a model that does not take the parameter.
    server.add_rule({{"match", {{"body_contains", "\"temperature\""}}},
                     {"status", 400},
                     {"error", "temperature is not supported for this model"},
                     {"code", "invalid_request_error"}});
    server.add_rule({{"text", "OK"}});
    auto agent = make_agent(settings("claude", "claude"));
    EXPECT_EQ(agent->generate_text(Prompt("x")), "OK");
    EXPECT_EQ(agent->generate_text(Prompt("y")), "OK");
    const auto r = server.requests();
    // Three requests for two calls: the first call is refused and resent without the temperature,
    // while the second leaves it out from the start.
    ASSERT_EQ(r.size(), 3u);
    EXPECT_TRUE(r[0].json().contains("temperature"));
    EXPECT_FALSE(r[1].json().contains("temperature"));
    EXPECT_FALSE(r[2].json().contains("temperature"));
    // The memory is static and kept per model, so one model's refusal does not affect another.
    // Being static it would also leak into later tests, hence the reset in SetUp.
    EXPECT_TRUE(ClaudeClient::model_refuses_temperature("claude-sonnet-5-5"));
    EXPECT_FALSE(ClaudeClient::model_refuses_temperature("claude-haiku-5-5"));
}

TEST_F(Gateway, ClaudeOtherBadRequestsAreNotResent) {
    // Also a 400, but about another parameter. Leaving out the temperature would not help, so the
    // resend must depend on the message and not on the status alone.
    server.add_rule({{"status", 400}, {"error", "max_tokens too large"}});
    auto agent = make_agent(settings("claude", "claude"));
    EXPECT_NE(what_of([&] { (void)agent->generate_text(Prompt("x")); }).find("Error code: 400"),
              std::string::npos);
    EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(Gateway, ClaudeAnswerIsTheTextBlocksJoined) {
    // The thinking block is left out and the two text blocks are joined with nothing in between;
    // the space in the result comes from the end of the first block.
    server.add_rule({{"times", 1},
                     {"body",
                      {{"type", "message"},
                       {"content", Json::array({{{"type", "thinking"}, {"thinking", "hm"}},
                                                {{"type", "text"}, {"text", "Część 1 "}},
                                                {{"type", "text"}, {"text", "część 2"}}})},
                       {"stop_reason", "end_turn"}}}});
    // A successful status with an empty content list is no answer. The stop reason is the one hint
    // as to why, so it has to appear in the error.
    server.add_rule({{"body", {{"content", Json::array()}, {"stop_reason", "refusal"}}}});
    auto agent = make_agent(settings("claude", "claude"));
    EXPECT_EQ(agent->generate_text(Prompt("x")), "Część 1 część 2");
    EXPECT_NE(what_of([&] { (void)agent->generate_text(Prompt("x")); }).find("refusal"),
              std::string::npos);
}

TEST_F(Gateway, ClaudeEmptyTextIsAFailureNamingTheStopReason) {
    // Here a text block exists but is empty. Returning it would give the caller an empty string
    // that looks like success, so it is treated as a failure.
    server.add_rule({{"body",
                      {{"content", Json::array({{{"type", "text"}, {"text", ""}}})},
                       {"stop_reason", "max_tokens"}}}});
    auto agent = make_agent(settings("claude", "claude"));
    const std::string err = what_of([&] { (void)agent->generate_text(Prompt("x")); });
    EXPECT_NE(err.find("stop_reason: max_tokens"), std::string::npos) << err;
}

TEST_F(Gateway, GeminiAnswerWithoutTextIsAFailureNamingTheReason) {
    // Each row lacks text at a different level: the prompt was blocked, a candidate has no
    // content, there is no candidate at all, or the only part is a thought. The last one shows
    // that thoughts do not count as text even when nothing else is there.
    const std::vector<std::pair<Json, std::string>> cases = {
        {{{"promptFeedback", {{"blockReason", "SAFETY"}}}}, "SAFETY"},
        {{{"candidates", Json::array({{{"finishReason", "MAX_TOKENS"}}})}}, "MAX_TOKENS"},
        {{{"candidates", Json::array()}}, "brak kandydatów"},
        {{{"candidates",
           Json::array(
               {{{"content", {{"parts", Json::array({{{"text", "myśl"}, {"thought", true}}})}}},
                 {"finishReason", "STOP"}}})}},
         "STOP"},
    };
    auto agent = make_agent(settings("gemini", "gemini"));
    for (const auto& [body, reason] : cases) {
        server.set_script({{"responses", Json::array({{{"body", body}}})}});
        const std::string err = what_of([&] { (void)agent->generate_text(Prompt("x")); });
        EXPECT_NE(err.find(reason), std::string::npos) << err;
        EXPECT_EQ(err.find("(no error)"), std::string::npos);
    }
}

TEST_F(Gateway, GeminiSkipsThoughtParts) {
    // Both parts carry a text field, and only the thought flag tells them apart. Ignoring the flag
    // would put the model's reasoning in front of the result.
    server.add_rule(
        {{"body",
          {{"candidates",
            Json::array({{{"content",
                           {{"parts", Json::array({{{"text", "myśl"}, {"thought", true}},
                                                   {{"text", "Wynik"}}})}}}}})}}}});
    auto agent = make_agent(settings("gemini", "gemini"));
    EXPECT_EQ(agent->generate_text(Prompt("x")), "Wynik");
}

TEST_F(Gateway, GeminiBadKeyTranslatesAsKeyError) {
    // The settings hold g-key, so the server refuses the call.
    server.set_script({{"require_key", "right"}});
    auto agent = make_agent(settings("gemini", "gemini"));
    const std::string err = what_of([&] { (void)agent->generate_text(Prompt("x")); });
    EXPECT_NE(err.find("Error code: 400"), std::string::npos) << err;
    // The wrong key arrives as status 400, not 401. The translators therefore have to recognise it
    // by more than the number, and the settings message speaks of 401 although that was not the
    // status on the wire.
    EXPECT_EQ(translate_ai_error(err).title, "Błąd Klucza API");
    EXPECT_EQ(translate_settings_error(err), "⛔ Błąd Autoryzacji (401)\nSprawdź klucz API.");
}

TEST_F(Gateway, OpenAiNullContentIsAFailureNamingTheRefusal) {
    // The content is null rather than missing or empty, and reading it as a string would fail on
    // its type. The refusal text is the useful part and must end up in the error.
    server.add_rule(
        {{"body",
          {{"choices", Json::array({{{"message", {{"content", nullptr}, {"refusal", "Nie mogę."}}},
                                     {"finish_reason", "stop"}}})}}}});
    auto agent = make_agent(settings("openai", "openai"));
    EXPECT_NE(what_of([&] { (void)agent->generate_text(Prompt("x")); }).find("Nie mogę."),
              std::string::npos);
}

TEST_F(Gateway, OpenAiEmptyContentIsAFailureNamingTheFinishReason) {
    // Same rule as for Claude: an empty string is not an answer, and the finish reason explains
    // it.
    server.add_rule({{"body",
                      {{"choices", Json::array({{{"message", {{"content", ""}}},
                                                 {"finish_reason", "length"}}})}}}});
    auto agent = make_agent(settings("openai", "openai"));
    const std::string err = what_of([&] { (void)agent->generate_text(Prompt("x")); });
    EXPECT_NE(err.find("finish_reason: length"), std::string::npos) << err;
}

// ------------------------------------------------------------ report generation

TEST_F(Gateway, ReportSendsScrubbedPayloadAndSplitsTheAnswer) {
    // The answer has a heading on top of each half. Cutting at the separator and removing the
    // headings, with or without asterisks, leaves just the two bodies.
    server.add_rule({{"text", "BLOK A\n- punkt\n---[SEPARATOR]---\n**BLOK B**\nEpikryza."}});
    auto agent = make_agent(settings("gemini", "gemini"));
    const auto [a, b] = agent->run_report_generation(
        build_report_payload(R"({"wiek": 54, "wywiad": "PESEL 44051401359"})"));
    EXPECT_EQ(a, "- punkt");
    EXPECT_EQ(b, "Epikryza.");
    const Json body = only_request().json();
    const std::string text = body["contents"][0]["parts"][0]["text"];
    // The payload is parsed and written out again with an indent of two, since the input was on
    // one line. The position right after the DANE heading is part of the check.
    EXPECT_NE(text.find("\n--- DANE ---\n{\n  \"wiek\": 54,"), std::string::npos) << text;
    EXPECT_EQ(text.find("44051401359"), std::string::npos);
    // A report goes out with 0.6, while OCR uses 0.1.
    EXPECT_DOUBLE_EQ(body["generationConfig"]["temperature"].get<double>(), 0.6);
}

// Each request says on the console what the scrubber replaced in it, per kind, and the console
// carries none of the replaced text.
TEST_F(Gateway, EveryRequestCountsItsReplacementsOnTheConsole) {
    server.add_rule({{"text", "A\n---[SEPARATOR]---\nB"}});
    auto agent = make_agent(settings("gemini", "gemini"));
    // Two PESEL numbers, one telephone number and three full names: these are the counts expected
    // in the first console line below.
    const std::string typed =
        "Jan Kowalski, PESEL 44051401359 i 85010112345, tel. 601 234 567, Anna Nowak; "
        "Piotr Zieliński";
    // Returns the [RODO] lines since the last call and empties the console, so each check sees one
    // request only. On the way it looks through every line, not just those, for a name and a
    // number from the typed text. The lock is the one under which the sink writes.
    const auto rodo_lines = [&] {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (const std::string& line : console) {
            EXPECT_EQ(line.find("Kowalski"), std::string::npos) << line;
            EXPECT_EQ(line.find("44051401359"), std::string::npos) << line;
            if (line.rfind("[RODO] ", 0) == 0) out.push_back(line);
        }
        console.clear();
        return out;
    };
    Prompt prompt("Tekst: ");
    // The scrubbing happens here, before the request, so the counts must travel with the prompt to
    // be reported when it is sent.
    prompt << scrub(typed);
    (void)agent->generate_text(prompt);
    EXPECT_EQ(rodo_lines(), std::vector<std::string>{
                                "[RODO] Zanonimizowano: 2 × PESEL, 1 × TEL, 3 × DANE_OSOBOWE"});
    (void)agent->run_ocr_extraction({}, scrub("tel. 601 234 567"));
    EXPECT_EQ(rodo_lines(), std::vector<std::string>{"[RODO] Zanonimizowano: 1 × TEL"});
    (void)agent->run_report_generation(
        build_report_payload(R"({"imie": "Jan", "uwagi": "a@b.pl, ul. Lipowa 1"})"));
    // The first name is counted because of its field, although "Jan" stands alone there; the
    // e-mail address and the street are found inside the free text.
    EXPECT_EQ(rodo_lines(), std::vector<std::string>{
                                "[RODO] Zanonimizowano: 1 × EMAIL, 1 × ADRES, 1 × DANE_OSOBOWE"});
    (void)agent->generate_text(Prompt("Say OK"));
    // A prompt with nothing replaced still gets its line. A request without a line would otherwise
    // look the same as one without replacements.
    EXPECT_EQ(rodo_lines(), std::vector<std::string>{"[RODO] Zanonimizowano: brak"});
}

TEST_F(Gateway, ReportFailureIsWrappedWithTheProvider) {
    // The OCR route is on Gemini and the report route on OpenAI, so the name in the prefix shows
    // which of the two was used. A 401 is not retried.
    server.add_rule({{"status", 401}, {"error", "bad key"}});
    auto agent = make_agent(settings("gemini", "openai"));
    const std::string err =
        what_of([&] { (void)agent->run_report_generation(build_report_payload("{}")); });
    EXPECT_EQ(err.rfind("Błąd Raportu (openai): Error code: 401", 0), 0u) << err;
}

// ------------------------------------------------------------ model lists

TEST_F(Gateway, ModelListsFollowEveryPage) {
    // Pages hold two entries. The embedding model sits on Gemini's second page next to g3, so
    // filtering must not end the paging or lose its neighbour.
    server.set_script(
        {{"page_size", 2},
         {"models",
          {{"gemini", Json::array({"g1",
                                   "g2",
                                   {{"name", "models/embed"},
                                    {"supportedGenerationMethods", Json::array({"embedContent"})}},
                                   "g3"})},
           {"claude", Json::array({"c1", "c2", "c3"})},
           {"openai", Json::array({"o1", "o2", "o3"})}}}});
    EXPECT_EQ(GeminiClient("k").list_models(), (std::vector<std::string>{"g1", "g2", "g3"}));
    EXPECT_EQ(ClaudeClient("k").list_models(), (std::vector<std::string>{"c1", "c2", "c3"}));
    EXPECT_EQ(OpenAIClient("k").list_models(), (std::vector<std::string>{"o1", "o2", "o3"}));
    // Four Gemini entries and three Claude entries take two pages each, while the OpenAI list
    // comes in a single request, which makes five.
    EXPECT_EQ(server.request_count(), 2u + 2u + 1u);
}

// ------------------------------------------------------------ construction and fields

TEST(AgentConstruction, MissingOrBrokenFileGivesEmptySettings) {
    // The process id keeps test runs that go on at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("kelvora_ai_agent_tests_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "broken.json") << "{ nie json";
    // Valid JSON, but not an object: parsing succeeds here, so the type has to be checked
    // separately. Along with the missing and the malformed file it must lead to the same empty
    // settings.
    std::ofstream(dir / "list.json") << "[1, 2]";
    for (const auto& file : {dir / "absent.json", dir / "broken.json", dir / "list.json"}) {
        LocalDataAgent agent(file);
        EXPECT_EQ(agent.config(), Json::object());
        EXPECT_EQ(agent.ocr_provider(), "gemini");
        EXPECT_EQ(agent.report_provider(), "gemini");
        EXPECT_EQ(agent.api_key(), "");
        EXPECT_EQ(agent.gemini_client(), nullptr);
        // An agent without clients is still usable: calling it gives a plain error, not a crash on
        // the null client.
        EXPECT_EQ(what_of([&] { (void)agent._call_gemini("m", {}, 0.5); }), "Brak klienta Gemini.");
    }
    std::filesystem::remove_all(dir);
}

TEST(AgentConstruction, ReadsRoutesKeysAndModelDefaults) {
    auto make = [](const Json& ai) {
        return std::make_unique<LocalDataAgent>(LocalDataAgent::FromDocument{},
                                                Json{{"ai_config", ai}});
    };
    // A single active_provider sets both routes. With no model configured, OCR and reports still
    // get different defaults.
    auto legacy = make({{"active_provider", "openai"}, {"openai", {{"key", "o"}}}});
    EXPECT_EQ(legacy->ocr_provider(), "openai");
    EXPECT_EQ(legacy->report_provider(), "openai");
    EXPECT_EQ(legacy->api_key(), "o");
    EXPECT_EQ(legacy->openai_ocr_model(), "gpt-6.1-terra");
    EXPECT_EQ(legacy->openai_report_model(), "gpt-6.2-sol");
    EXPECT_EQ(legacy->gemini_client(), nullptr);

    // With two routes the key reported by api_key is the one of the report provider, "c", and not
    // the "g" of the OCR route.
    auto split = make({{"active_ocr_provider", "gemini"},
                       {"active_report_provider", "claude"},
                       {"gemini", {{"key", "g"}, {"model", "old-one"}}},
                       {"claude", {{"key", "c"}, {"ocr_model", ""}}}});
    EXPECT_NE(split->gemini_client(), nullptr);
    EXPECT_NE(split->claude_client(), nullptr);
    EXPECT_EQ(split->openai_client(), nullptr);
    EXPECT_EQ(split->api_key(), "c");
    // The older "model" entry stands in for a missing ocr_model. An ocr_model that is present but
    // empty is kept as it is, and only a report_model that is not there at all falls back to the
    // default.
    EXPECT_EQ(split->gemini_ocr_model(), "old-one");
    EXPECT_EQ(split->claude_ocr_model(), "");
    EXPECT_EQ(split->claude_report_model(), "claude-sonnet-5-5");

    // An unknown name is kept and shown in messages, but the call takes the Gemini path. It fails
    // there even with a Gemini key in the settings, because Gemini is not the provider of either
    // route.
    auto unknown = make({{"active_provider", "mistral"}, {"gemini", {{"key", "g"}}}});
    EXPECT_EQ(unknown->report_provider(), "mistral");
    EXPECT_EQ(unknown->gemini_client(), nullptr);  // only route providers are initialised
    EXPECT_EQ(what_of([&] { (void)unknown->generate_text(Prompt("x")); }),
              "Błąd Generowania (mistral): Brak klienta Gemini.");
}

TEST(AgentConstruction, AnEmptyKeyKeepsTheEarlierClient) {
    LocalDataAgent agent(LocalDataAgent::FromDocument{},
                         Json{{"ai_config", {{"gemini", {{"key", "g"}, {"ocr_model", "a"}}}}}});
    const auto before = agent.gemini_client();
    ASSERT_NE(before, nullptr);
    // With an empty key the initialisation leaves everything alone, the model names included: the
    // new "b" is not taken over. Client and models change together or not at all.
    agent.set_ai_settings({{"gemini", {{"key", ""}, {"ocr_model", "b"}}}});
    agent.init_provider(kelvora::ai::Provider::Gemini);
    EXPECT_EQ(agent.gemini_client(), before);
    EXPECT_EQ(agent.gemini_ocr_model(), "a");
    // The counterpart: once a key is there, the same call replaces the client and takes over the
    // model name.
    agent.set_ai_settings({{"gemini", {{"key", "new"}, {"ocr_model", "b"}}}});
    agent.init_provider(kelvora::ai::Provider::Gemini);
    EXPECT_NE(agent.gemini_client(), before);
    EXPECT_EQ(agent.gemini_ocr_model(), "b");
}

// ------------------------------------------------------------ images and files

TEST(ImageEncoding, AlphaAndPaletteImagesBecomeRgbJpeg) {
    // Filled with index 1, which is blue. If the encoder ignored the colour table, the index would
    // come out as a dark grey.
    QImage palette(8, 8, QImage::Format_Indexed8);
    palette.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
    palette.fill(1);
    QImage premultiplied = test_image(QImage::Format_ARGB32_Premultiplied);
    for (const QImage& img :
         {test_image(QImage::Format_RGBA8888), test_image(QImage::Format_ARGB32), premultiplied,
          palette, test_image(QImage::Format_RGB16)}) {
        const std::string b64 = LocalDataAgent::_encode_image_to_base64(img);
        EXPECT_EQ(b64.rfind("/9j/", 0), 0u);  // JPEG's FF D8 FF
        QBuffer buffer;
        buffer.setData(QByteArray::fromBase64(QByteArray::fromStdString(b64)));
        QImageReader reader(&buffer, "JPEG");
        const QImage decoded = reader.read();
        ASSERT_FALSE(decoded.isNull());
        EXPECT_FALSE(decoded.hasAlphaChannel());
        // Compares greyness before and after, so a colour image flattened to grey is noticed for
        // every format in the list.
        EXPECT_TRUE(decoded.allGray() == img.allGray());
    }
    // The colour survives (red stays red, blue stays blue: no channel swap).
    const QImage red = decode_jpeg_base64(encode_image_to_base64(test_image()));
    // The limits are wide because JPEG is lossy. The fill has red 200 and blue 40, so swapped
    // channels would give about 40 and 200 and miss both limits.
    EXPECT_GT(qRed(red.pixel(4, 4)), 150);
    EXPECT_LT(qBlue(red.pixel(4, 4)), 100);
    const QImage blue = decode_jpeg_base64(encode_image_to_base64(palette));
    EXPECT_GT(qBlue(blue.pixel(4, 4)), 200);

    // A null image is refused with an exception instead of yielding an empty string, which would
    // otherwise go out as an image without data.
    EXPECT_THROW((void)encode_image_to_base64(QImage()), AiError);
}

// Qt loads a 1-bit file as Format_Mono with its two colours in the table: only black and white
// may become a grey JPEG.
TEST(ImageEncoding, OneBitImagesKeepTheirPaletteColours) {
    struct Case {
        QRgb zero, one;
        bool grey;
    } cases[] = {
        {qRgb(255, 0, 0), qRgb(0, 0, 255), false},
        {qRgb(0, 0, 0), qRgb(255, 255, 255), true},
    };
    // The two formats differ in the order of the bits within a byte. An encoder that mixed them up
    // would mirror each group of eight pixels.
    for (const QImage::Format format : {QImage::Format_Mono, QImage::Format_MonoLSB}) {
        for (const auto& c : cases) {
            QImage img(16, 8, format);
            img.setColorTable({c.zero, c.one});
            img.fill(0);
            // The left half keeps index 0 and the right half gets index 1, with the edge at x = 8.
            // The samples at x = 2 and x = 13 stay away from it, since JPEG smears colours across
            // an edge.
            for (int y = 0; y < img.height(); ++y)
                for (int x = img.width() / 2; x < img.width(); ++x) img.setPixel(x, y, 1);
            const QImage decoded = decode_jpeg_base64(encode_image_to_base64(img));
            ASSERT_FALSE(decoded.isNull());
            // Red and blue must stay in colour, while black and white may be stored as grey.
            // Testing the two tables together rules out treating one-bit images alike.
            EXPECT_EQ(decoded.isGrayscale(), c.grey) << format;
            EXPECT_NEAR(qRed(decoded.pixel(2, 4)), qRed(c.zero), 40) << format;
            EXPECT_NEAR(qBlue(decoded.pixel(2, 4)), qBlue(c.zero), 40) << format;
            EXPECT_NEAR(qRed(decoded.pixel(13, 4)), qRed(c.one), 40) << format;
            EXPECT_NEAR(qBlue(decoded.pixel(13, 4)), qBlue(c.one), 40) << format;
        }
    }
}

// Several images are encoded side by side: each comes out as it would alone, in list order,
// and a failing one anywhere fails the whole list with its own error.
TEST(ImageEncoding, ParallelEncodingKeepsOrderAndFailures) {
    std::vector<QImage> images;
    // Each image has its own size, from 8 by 6 up to 19 by 28, and its own hue in steps of 30
    // degrees. No two encodings can be the same, so a swapped order cannot go unnoticed.
    for (int i = 0; i < 12; ++i) {
        QImage img(8 + i, 6 + 2 * i, QImage::Format_RGB32);
        img.fill(QColor::fromHsv(i * 30, 200, 200));
        images.push_back(img);
    }
    const std::vector<std::string> encoded = encode_images_to_base64(images);
    ASSERT_EQ(encoded.size(), images.size());
    for (std::size_t i = 0; i < images.size(); ++i)
        EXPECT_EQ(encoded[i], encode_image_to_base64(images[i])) << i;
    EXPECT_TRUE(encode_images_to_base64({}).empty());

    // First, middle and last position: the failure must come through whichever image it concerns,
    // and the good ones around it must not hide it. The list is copied for each round so that only
    // one image is null.
    for (const std::size_t bad : {std::size_t(0), std::size_t(5), std::size_t(11)}) {
        std::vector<QImage> with_null = images;
        with_null[bad] = QImage();
        EXPECT_THROW((void)encode_images_to_base64(with_null), AiError) << bad;
    }
}

TEST(ImageEncoding, Base64IsStandardWithPadding) {
    // Input lengths of one, two and three bytes give two, one and no padding characters. The last
    // row needs the slash, which the URL-safe alphabet does not have, and its bytes lie above
    // 0x7F, so they must be handled as unsigned.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
        {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe\xfd", "//79"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(base64_encode(in), out);
}

TEST(FileExtraction, GoesThroughTheExtractorWithoutAModel) {
    const auto file = std::filesystem::temp_directory_path() /
                      ("kelvora_ai_extract_" + std::to_string(getpid()) + ".TXT");
    std::ofstream(file) << "  Wynik badania \n";
    // No settings and so no client: reading a text file must work without any provider being
    // configured.
    LocalDataAgent agent(LocalDataAgent::FromDocument{}, Json::object());
    const auto text = agent.extract_text_from_file(file.string());
    EXPECT_TRUE(text.has_text());
    EXPECT_EQ(text.text, "Wynik badania");
    // The longer path does not exist and its last extension is not a text type either; the result
    // is nothing, not an exception.
    EXPECT_TRUE(agent.extract_text_from_file((file.string() + ".doc")).is_nothing());
    std::filesystem::remove(file);
}

#ifdef KELVORA_TEST_WITH_MUPDF
// A page drawing 3000 images it does not have: MuPDF reported each one, and every report was a
// line in the log panel (a damaged document sent 100 000 and the session's history was lost).
TEST(FileExtraction, ADocumentsRepeatedMuPdfReportsAreFolded) {
    std::string content;
    // Every line draws an image by name, but the page below has an empty resource dictionary, so
    // each of the 3000 lookups fails.
    for (int i = 0; i < 3000; ++i) content += "/Im" + std::to_string(i) + " Do\n";
    // Object numbers follow from the position in this list, starting at 1, and the references rely
    // on it: the catalog points to 2, the page list to 3 and the page to 4 for its content.
    // Inserting or reordering an entry means renumbering them.
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << >> "
        ">>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, as the table must point to its first
        // byte. The header line has nine characters, so object 1 starts at 9.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // Five entries: the fixed free entry for object 0 and the four objects. The same 5 appears as
    // /Size in the trailer.
    pdf += "xref\n0 5\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        const std::string digits = std::to_string(offset);
        // An entry in the table has to be exactly 20 bytes long, so the offset is padded to ten
        // digits, 9 becoming 0000000009, and a space stands before the newline.
        pdf += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    const auto file = std::filesystem::temp_directory_path() /
                      ("kelvora_ai_obrazy_" + std::to_string(getpid()) + ".pdf");
    // Binary mode matters: on Windows, text mode would turn each newline into two bytes and shift
    // everything the offsets point to.
    std::ofstream(file, std::ios::binary) << pdf;

    std::vector<std::string> console;
    {
        // The sinks hold a reference to console and are in force for this block only, so they are
        // gone before the lines are examined.
        kelvora::log::ScopedSinks sinks(
            {[&](const std::string& line) { console.push_back(line); }, {}});
        LocalDataAgent agent(LocalDataAgent::FromDocument{}, Json::object());
        (void)agent.extract_text_from_file(file.string());
    }
    std::filesystem::remove(file);
    const std::string first = "[MuPDF] błąd: cannot find XObject resource 'Im0'";
    // The summary quotes the first report and then gives a total. Only the part before the number
    // is compared, so the test does not depend on how many reports MuPDF makes.
    const std::string folded = "(Komunikat „" + first + "” powtórzył się łącznie ";
    EXPECT_LT(console.size(), 10u);
    EXPECT_EQ(std::count(console.begin(), console.end(), first), 1);
    EXPECT_EQ(std::count_if(console.begin(), console.end(),
                            [&](const std::string& l) { return l.rfind(folded, 0) == 0; }),
              1);
    // The reports differ in the image name, so folding by identical text would not catch them.
    // That Im1 never appears shows that they are recognised as the same message regardless of the
    // name.
    for (const auto& line : console) EXPECT_EQ(line.find("'Im1'"), std::string::npos) << line;
}
#endif

}  // namespace
}  // namespace kelvora::ai
