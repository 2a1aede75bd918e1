// Moving many entries at once against moving them one at a time through
// unused paths, on overlays that already add, move and remove entries.

#include <tov_file_system_api/archive/archive_state.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace quillet {
namespace {

using Moves = std::vector<std::pair<QString, QString>>;

QString parked(std::size_t k) { return QStringLiteral("park/%1").arg(k); }

// Every entry first goes to a path of its own, then on to where it belongs.
ArchiveState oneAtATime(ArchiveState state, const Moves& moves) {
  for (std::size_t k = 0; k < moves.size(); ++k) state = state.withMovedAsset(moves[k].first, parked(k));
  for (std::size_t k = 0; k < moves.size(); ++k) state = state.withMovedAsset(parked(k), moves[k].second);
  return state;
}

std::vector<QString> withoutParked(const PathSet& removed) {
  std::vector<QString> out;
  for (const QString& path : removed)
    if (!path.startsWith(QStringLiteral("park/"))) out.push_back(path);
  return out;
}

// What a reader sees: the archive holds a0..a11.
std::vector<QString> present(const ArchiveState& state) {
  std::vector<QString> out;
  for (const auto& [path, bytes] : state.added()) out.push_back(path);
  for (const auto& [path, source] : state.moved()) out.push_back(path);
  for (int k = 0; k < 12; ++k) {
    const QString path = QStringLiteral("a%1").arg(k);
    if (!state.removed().contains(path) && !state.added().contains(path)) out.push_back(path);
  }
  return out;
}

QString pick(std::mt19937& random, const std::vector<QString>& from) { return from[random() % from.size()]; }

// A random overlay: archive entries written over, removed and moved, new entries added and moved.
ArchiveState randomState(std::mt19937& random) {
  ArchiveState state;
  for (int step = 0; step < 14; ++step) {
    const auto seen = present(state);
    switch (random() % 4) {
      case 0: state = state.withAsset(QStringLiteral("n%1").arg(random() % 8), QByteArray::number(step)); break;
      case 1:
        state = state.withAsset(QStringLiteral("a%1").arg(random() % 12), "over" + QByteArray::number(step));
        break;
      case 2: state = state.withoutAssets({pick(random, seen)}); break;
      default: state = state.withMovedAsset(pick(random, seen), QStringLiteral("m%1").arg(random() % 8));
    }
  }
  return state;
}

// Distinct froms among the present entries; distinct tos drawn mostly from
// the froms (chains and cycles), the sources of moved entries (moves back)
// and other present entries (written over), a few fresh.
Moves randomMoves(std::mt19937& random, const ArchiveState& state) {
  std::vector<QString> froms = present(state);
  std::shuffle(froms.begin(), froms.end(), random);
  froms.resize(std::min<std::size_t>(froms.size(), 1 + random() % 12));
  std::vector<QString> pool = present(state);
  for (const auto& [path, source] : state.moved()) pool.push_back(source);
  for (int k = 0; k < 4; ++k) pool.push_back(QStringLiteral("f%1").arg(k));
  for (const QString& from : froms) pool.push_back(from);
  std::sort(pool.begin(), pool.end());
  pool.erase(std::unique(pool.begin(), pool.end()), pool.end());
  std::shuffle(pool.begin(), pool.end(), random);
  Moves moves;
  for (const QString& from : froms) {
    const auto to = std::find_if(pool.begin(), pool.end(), [&](const QString& p) { return p != from; });
    if (to == pool.end()) break;
    moves.emplace_back(from, *to);
    pool.erase(to);
  }
  return moves;
}

TEST(ArchiveStateBulkMovesTest, MovingAllAtOnceEqualsMovingOneAtATime) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    std::mt19937 random(seed);
    const ArchiveState state = randomState(random);
    const Moves moves = randomMoves(random, state);
    const ArchiveState expected = oneAtATime(state, moves);
    const ArchiveState bulk = state.withMovedAssets(moves);
    SCOPED_TRACE(testing::Message() << "seed " << seed << ": " << state.toString().toStdString());
    // Order counts for added entries: it is where new pages are listed.
    EXPECT_EQ(bulk.added().entries(), expected.added().entries());
    EXPECT_EQ(bulk.moved(), expected.moved()) << bulk.moved().toString().toStdString();
    // The parking paths stay behind as removed; the bulk move never had them.
    EXPECT_EQ(bulk.removed().paths(), withoutParked(expected.removed()));
  }
}

TEST(ArchiveStateBulkMovesTest, ARoundOfRenamesSwapsContentsAndAMoveToItselfStays) {
  // a0 and a1 are archive entries; n was added.
  const ArchiveState base = ArchiveState().withAsset("n", "new");
  const ArchiveState round = base.withMovedAssets({{"a0", "a1"}, {"a1", "n"}, {"n", "a0"}});
  EXPECT_EQ(*round.movedFrom("a1"), "a0");
  EXPECT_EQ(*round.movedFrom("n"), "a1");
  EXPECT_EQ(*round.added().find("a0"), "new");
  EXPECT_TRUE(round.removed().empty());
  // Back again: each entry where it came from, nothing moved any more.
  EXPECT_EQ(round.withMovedAssets({{"a1", "a0"}, {"n", "a1"}, {"a0", "n"}}), base);
  EXPECT_EQ(base.withMovedAssets({{"n", "n"}}), base);
}

}  // namespace
}  // namespace quillet
