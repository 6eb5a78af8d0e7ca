/*
 * StatePublisher stamps each published document with a revision counter that starts at 0 and grows
 * by one per update. snapshot() returns a JSON copy with revision appended last, snapshot_text()
 * returns shared serialized text made once per revision, and current() returns a state pointer
 * paired with its revision. Sequential tests pin the exact key order and serialization. A
 * concurrency test runs three readers against 5000 updates and checks that revisions never go
 * backwards and that each of the three views matches its own revision.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "common/config.h"
#include "common/network_server.h"

namespace kestrova {
namespace {

TEST(StatePublisher, StartsEmptyWithRevisionZero) {
    const StatePublisher publisher;
    // dump() here is compact, without spaces, unlike snapshot_text() below, which uses ": " and ",
    // " separators.
    EXPECT_EQ(publisher.snapshot().dump(), R"({"revision":0})");
}

TEST(StatePublisher, EachUpdateAddsOneAndRevisionComesLast) {
    StatePublisher publisher;
    publisher.update(Json{{"main", "05:00"}, {"secondary", ""}, {"message", {{"text", "A"}}}});
    const Json first = publisher.snapshot();
    // Keys keep their insertion order, and revision comes after them.
    EXPECT_EQ(first.dump(), R"({"main":"05:00","secondary":"","message":{"text":"A"},"revision":1})");
    // Reading does not count as publishing.
    EXPECT_EQ(publisher.snapshot(), first);

    // An update replaces the whole document: secondary and message from the first update are gone.
    publisher.update(Json{{"main", "04:59"}});
    EXPECT_EQ(publisher.snapshot().dump(), R"({"main":"04:59","revision":2})");
}

TEST(StatePublisher, SnapshotIsACopyThatReadersMayChange) {
    StatePublisher publisher;
    publisher.update(Json{{"main", "01:00"}});
    Json copy = publisher.snapshot();
    copy["main"] = "changed";
    EXPECT_EQ(publisher.snapshot()["main"], "01:00");
}

// Document k carries k in its text; a reader must never see document k with
// another revision, whatever the interleaving.
TEST(StatePublisher, BodyTextIsMadeOncePerRevision) {
    StatePublisher publisher;
    EXPECT_EQ(*publisher.snapshot_text(), R"({"revision": 0})");
    publisher.update(Json{{"main", "05:00"}, {"message", {{"text", "É"}}}});
    const auto first = publisher.snapshot_text();
    EXPECT_EQ(*first, R"({"main": "05:00", "message": {"text": "\u00c9"}, "revision": 1})");
    // Comparing the pointers, not the strings, shows that a second call for the same revision
    // returns the same text object.
    EXPECT_EQ(publisher.snapshot_text(), first);  // the same shared text, not a new one
    publisher.update(Json{{"main", "04:59"}});
    EXPECT_EQ(*publisher.snapshot_text(), R"({"main": "04:59", "revision": 2})");
    // Text handed out for revision 1 is left unchanged by the later update.
    EXPECT_EQ(*first, R"({"main": "05:00", "message": {"text": "\u00c9"}, "revision": 1})");
}

TEST(StatePublisher, ReadersNeverSeeADocumentWithAnotherRevision) {
    StatePublisher publisher;
    constexpr long long UPDATES = 5000;
    std::atomic<bool> done{false};
    std::atomic<long long> mismatches{0};
    std::atomic<long long> reads{0};

    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            long long previous = 0;
            while (!done) {
                const Json document = publisher.snapshot();
                const long long revision = document["revision"].get<long long>();
                // previous holds this reader's last seen revision, so any drop is counted.
                if (revision < previous) ++mismatches;
                previous = revision;
                if (revision > 0 && document["main"] != std::to_string(revision)) ++mismatches;
                const auto [state, pair_revision] = publisher.current();
                if (pair_revision > 0 && (*state)["main"] != std::to_string(pair_revision)) ++mismatches;
                const Json body = parse_json_text(*publisher.snapshot_text());
                const long long body_revision = body["revision"].get<long long>();
                // The text is read after the snapshot, so its revision may be newer but never
                // older.
                if (body_revision < revision) ++mismatches;
                if (body_revision > 0 && body["main"] != std::to_string(body_revision)) ++mismatches;
                ++reads;
            }
        });
    }
    for (long long k = 1; k <= UPDATES; ++k) {
        // Update k writes main as k, and it receives revision k because the count starts at 0 and
        // each update adds one.
        publisher.update(Json{{"main", std::to_string(k)}, {"message", {{"text", std::string(64, 'x')}}}});
    }
    done = true;
    for (auto& reader : readers) reader.join();

    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(publisher.snapshot()["revision"], UPDATES);
}

}  // namespace
}  // namespace kestrova
