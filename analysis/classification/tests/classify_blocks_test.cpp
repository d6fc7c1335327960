// Classifying a subset in blocks of entries on the threads: every kind's scores and best groups are the
// entry-by-entry scores to the bit, with missing values, keys the data lack, reductions and either
// orientation; the neighbours' ordered distances and the threads the kernels share; classifier files read
// once while they are the same, from copies that are what the file reads back as.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "analysis/classification/classifier_threads.h"
#include "analysis/classification/knn_classifier.h"
#include "analysis/classification/score_kernels.h"
#include "analysis/classification/svm_classifier.h"
#include "classification_test_support.h"
#include "foundation/testing/temp_dir.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/ref_table.h"

using testing_support::ScriptSession;

namespace {

// Marks a cell of the made-up study that has no measurement.
const double kNoValue = std::numeric_limits<double>::quiet_NaN();

// 243 genes over 41 arrays (enough for the genes' blocks to go to several threads): two shifted families
// of genes over noise, a few values missing. Genes are grouped A, B and C by family (C overlaps both),
// arrays X and Y by halves.
class BlockStudy : public ScriptSession {
public:
    // The generator has a fixed seed, so every test that makes this study gets the same values.
    BlockStudy() {
        std::mt19937 rng(2026);
        std::normal_distribution<double> noise(0.0, 1.0);
        std::vector<std::vector<double>> rows(243, std::vector<double>(41));
        // Every third gene is raised by 1.5 in all arrays, and the arrays 0 to 19 by 0.8 for all
        // genes. Gene 3 in array 5 is thus 2.3 plus noise, and gene 4 in array 30 is noise alone.
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < rows[r].size(); ++c)
                rows[r][c] = (r % 3 == 0 ? 1.5 : 0.0) + (c < 20 ? 0.8 : 0.0) + noise(rng);
        // Gene 7 lacks its first and last arrays. The four cells lie in four different arrays, so
        // with the arrays as entries four of them have a gap.
        for (const auto& [r, c] : {std::pair{2, 3}, {7, 0}, {7, 40}, {200, 5}})
            rows[r][c] = kNoValue;
        MakeLayer(rows);
        std::vector<std::string> genes(rows.size());
        for (std::size_t r = 0; r < rows.size(); ++r)
            genes[r] = r % 3 == 0 ? "A" : "B";
        SetRowGroups({"A", "B", "C"}, genes);
        // C takes gene 4 from the B family and genes 9 and 12 from the A family, so some genes
        // belong to two groups at once. The closing 0 is the value the script prints when it ran
        // to its end.
        const std::string out =
            Run("GroupSetIdx(4, \"C\"); GroupSetIdx(9, \"C\"); GroupSetIdx(12, \"C\"); "
                "ColGroupAdd(\"X\"); ColGroupAdd(\"Y\"); integer c; for c = 0 to 19 do "
                "ColGroupSetIdx(c, \"X\"); for c = 20 to 40 do ColGroupSetIdx(c, \"Y\"); 0");
        // A constructor cannot hold one of the fatal ASSERT checks, so a script that failed is
        // reported here and the construction goes on.
        EXPECT_EQ(out, "0");
    }
    // Array `to` takes array `from`'s values, so that two arrays are alike.
    void CopyArray(std::uint32_t from, std::uint32_t to) {
        // Whole elements are copied, not only their values, so gaps are alike too. The two arrays
        // then lie at distance 0 from each other and at equal distances from every third one,
        // which brings ties into the choice of neighbours.
        session::LayerData& layer = Layer();
        for (std::uint32_t g = 0; g < 243; ++g)
            layer.At(g, to) = layer.At(g, from);
    }
};

// `make` gives a new, untrained classifier; true means that the genes are its entries, false the
// arrays.
struct BlockKind {
    const char* name;
    std::function<std::unique_ptr<Classifier>(bool row)> make;
};

// MachinesScoreKeptRowsAsTheyScoreRowsMeasuredAnew picks the polynomial and radial kinds by their
// places 2 and 3 in this list, so a new kind belongs at the end.
std::vector<BlockKind> BlockKinds() {
    return {
        {"kNN k=3",
         [](bool row) {
             auto k = std::make_unique<KnnClassifier>(row);
             k->neighbours = 3;
             return std::unique_ptr<Classifier>(std::move(k));
         }},
        {"linear", [](bool row) { return std::unique_ptr<Classifier>(std::make_unique<LineairSvm>(row)); }},
        {"polynomial",
         [](bool row) {
             auto p = std::make_unique<PolynomialSvm>(row);
             p->penalty = 1.0f;
             return std::unique_ptr<Classifier>(std::move(p));
         }},
        {"radial",
         [](bool row) {
             auto r = std::make_unique<RbfSvm>(row);
             r->penalty = 2.0f;
             return std::unique_ptr<Classifier>(std::move(r));
         }},
    };
}

// A classifier of the genes of `kind`, with `dimred` dimensions when not 0, and a machine's penalty of
// more than six digits, which its file must keep.
std::unique_ptr<Classifier> TrainedForAFile(BlockStudy& s, const BlockKind& kind, int dimred) {
    std::unique_ptr<Classifier> c = kind.make(true);
    // One third has no finite binary or decimal form, so a file that rounds it to a few digits
    // would show. The cast gives null for the neighbours' kind, which has no penalty.
    if (auto* m = dynamic_cast<SupportVectorMachine*>(c.get())) m->penalty = 1.0f / 3.0f;
    // Zero leaves the classifier's own setting as it is.
    if (dimred) c->SetDimensions(dimred);
    c->Train(s.RowGroups(), s.Layer(), s.CompleteSet(), *s.session.GetTableInfo(false), ProgressLink());
    return c;
}

// Comparing the bits is stricter than comparing the floats: it tells 0 from -0, and finds a NaN
// equal to the same NaN.
std::uint32_t FloatBits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

TEST(ClassifyInBlocks, ScoresAndBestGroupsAreThoseOfTheEntryByEntryScores) {
    BlockStudy s;
    const session::Subset& all = s.CompleteSet();
    for (const BlockKind& kind : BlockKinds())
        for (bool row : {true, false})
            for (int dimred : {0, 2})
                for (bool lacksKey : {false, true}) {
                    SCOPED_TRACE(std::string(kind.name) + (row ? ", genes" : ", arrays") + ", reduction " +
                                 std::to_string(dimred) + (lacksKey ? ", a key lacking" : ""));
                    std::unique_ptr<Classifier> c = kind.make(row);
                    if (dimred) c->SetDimensions(dimred);
                    // Groups and features come from opposite sides: when the genes are the
                    // entries, the table for the keys is that of the arrays, and the other way
                    // round.
                    c->Train(*s.session.GetCurrentGroups(row), s.Layer(), all, *s.session.GetTableInfo(!row),
                             ProgressLink());
                    ASSERT_TRUE(c->IsReady());
                    // A key the data lack, as matching the keys of other data leaves it.
                    if (lacksKey) c->keyMap[1] = -1;
                    const auto& entries = row ? all.Rows().Entries() : all.Columns().Entries();
                    // The same classifier is run on one thread and on four, so a result that
                    // depended on how the blocks are shared out would show.
                    for (int threads : {1, 4}) {
                        SCOPED_TRACE("threads " + std::to_string(threads));
                        classification::SetThreadCount(threads);
                        for (float threshold : {0.0f, 0.5f}) {
                            RefTable best;
                            // Classify writes the group's index plus one, which makes 0 the mark
                            // of an entry without a group: BestGroup's -1 becomes 0 and its group
                            // 0 becomes 1.
                            c->Classify(best, s.Layer(), all, threshold, ProgressLink());
                            for (std::uint32_t e : entries) {
                                RefTable values;
                                row ? s.Layer().GetRow(values, e) : s.Layer().GetColumn(values, e);
                                EXPECT_EQ(best.At(e).value, float(c->BestGroup(values, threshold) + 1)) << e;
                            }
                        }
                        // Goes one past the last group on purpose: for an index that is no group,
                        // every entry's score must be 0.
                        for (std::size_t g = 0; g < c->GetGroupCount() + 1; ++g) {
                            RefTable scores;
                            c->ScoreEntries(scores, s.Layer(), all, g);
                            for (std::uint32_t e : entries) {
                                RefTable values;
                                row ? s.Layer().GetRow(values, e) : s.Layer().GetColumn(values, e);
                                const float expected = g < c->GetGroupCount() ? c->Score(values, g) : 0.0f;
                                EXPECT_EQ(FloatBits(scores.At(e).value), FloatBits(expected))
                                    << "group " << g << ", " << e;
                            }
                        }
                    }
                    // The thread count holds for the whole process, so it is put back before the
                    // next case and the tests after this one.
                    classification::SetThreadCount(0);
                }
}

TEST(ClassifyInBlocks, NeighboursLeaveOneOutOverManyBlocksIsThatOfThePlainDistances) {
    // The risk that training leaves in groupRisk is worked out again here the slow way: each gene
    // is taken out in turn, its neighbours are found among the others, and their votes are
    // compared with its own groups.
    BlockStudy s;
    for (std::uint32_t k : {1u, 3u, 8u})
        for (int threads : {1, 0}) {
            SCOPED_TRACE("k " + std::to_string(k) + ", threads " + std::to_string(threads));
            classification::SetThreadCount(threads);
            KnnClassifier knn(true);
            knn.neighbours = k;
            knn.Train(s.RowGroups(), s.Layer(), s.CompleteSet(), *s.session.GetTableInfo(false),
                      ProgressLink());
            const std::size_t N = knn.trainingData.Rows(), C = knn.trainingData.Columns(),
                              G = knn.GetGroupCount();
            std::vector<double> risk(G, 0.0);
            std::vector<float> d(N);
            std::vector<std::pair<float, std::uint32_t>> set;
            for (std::size_t v = 0; v < N; ++v) {
                // Sums in double, feature after feature, and rounds to float once at the end. The
                // kernels must do the same, since a different order or an earlier rounding could
                // change the last bits and with them which neighbour is nearer.
                for (std::size_t j = 0; j < N; ++j) {
                    double sum = 0.0;
                    for (std::size_t c = 0; c < C; ++c) {
                        const double x = double(knn.trainingData[v][c]) - knn.trainingData[j][c];
                        sum += x * x;
                    }
                    d[j] = static_cast<float>(sum);
                }
                // The last index but one is the gene itself, which is left out; otherwise it would
                // be its own nearest neighbour at distance 0.
                SelectNeighbours(d.data(), N, k, static_cast<std::int64_t>(v), set);
                for (std::size_t g = 0; g < G; ++g) {
                    // Counts the neighbours that belong to the group. The groups overlap, so one
                    // neighbour may vote for two of them.
                    std::size_t votes = 0;
                    for (const auto& member : set)
                        votes += knn.target[member.second][g] ? 1 : 0;
                    // The error is the share of votes against 1 for a member and 0 for any other.
                    // With two of three votes for a group the gene belongs to, it is |2/3 - 1| =
                    // 1/3. The share is formed in float and only the sum is kept in double, as the
                    // exact comparison needs.
                    risk[g] += std::fabs(static_cast<float>(votes) / static_cast<float>(set.size()) -
                                         (knn.target[v][g] ? 1.0f : 0.0f));
                }
            }
            // The mean over all genes is taken in double and rounded to float last.
            for (std::size_t g = 0; g < G; ++g)
                EXPECT_EQ(FloatBits(knn.groupRisk[g]), FloatBits(static_cast<float>(risk[g] / double(N))))
                    << g;
        }
    classification::SetThreadCount(0);
}

TEST(ClassifyInBlocks, NeighboursKeptFromFoldToFoldAreTheDistancesMeasuredAnew) {
    // The arrays as entries, four of them with a missing value, and two made alike; the folds of a
    // leave-one-out find the rows of the folds before them, and the complete set is classified through
    // every fold's classifier.
    BlockStudy s;
    // Array 12 becomes a copy of array 11, which tests that ties fall the same way with kept
    // distances as with new ones.
    s.CopyArray(11, 12);
    const session::Subset& all = s.CompleteSet();
    // Starts from an empty store, so the result does not depend on which tests ran before.
    KnnClassifier::ForgetSharedPairs();
    // Holds out every third array, 0, 3 and so on up to 39. Any two folds have most of their
    // arrays in common, so the later ones find many distances already there.
    for (std::uint32_t held = 0; held < 41; held += 3) {
        SCOPED_TRACE("held out " + std::to_string(held));
        session::Subset fold;
        // The fold keeps every gene as a feature and lacks just one array.
        fold.Rows().Entries() = all.Rows().Entries();
        for (std::uint32_t c = 0; c < 41; ++c)
            if (c != held) fold.Columns().Entries().push_back(c);
        std::vector<std::uint32_t> results[2];
        // Road 0 trains and scores with the kept distances, road 1 with sharing turned off; both
        // push their results in the same order, so the two lists can be compared whole.
        for (int road = 0; road < 2; ++road) {
            KnnClassifier::SetPairSharing(road == 0);
            KnnClassifier knn(false);
            knn.neighbours = 3;
            knn.Train(*s.session.GetCurrentGroups(false), s.Layer(), fold, *s.session.GetTableInfo(true),
                      ProgressLink());
            // The risks come from distances between training entries, the scores after them from
            // distances of all 41 arrays to the training entries, so both uses of the store are
            // covered.
            for (float r : knn.groupRisk)
                results[road].push_back(FloatBits(r));
            for (std::size_t g = 0; g < knn.GetGroupCount(); ++g) {
                RefTable scores;
                knn.ScoreEntries(scores, s.Layer(), all, g);
                for (std::uint32_t e = 0; e < 41; ++e)
                    results[road].push_back(FloatBits(scores.At(e).value));
            }
        }
        // Sharing is a setting of the whole class, so it is turned on again before the next fold
        // and the next test.
        KnnClassifier::SetPairSharing(true);
        EXPECT_EQ(results[0], results[1]);
    }
}

TEST(ClassifyInBlocks, MachinesScoreKeptRowsAsTheyScoreRowsMeasuredAnew) {
    // The arrays as entries, four with a missing value and two alike; each fold's machine classifies the
    // complete set while its training rows are in the store as it found them, after the store started over
    // and the next fold filled it in another order, and without the store.
    BlockStudy s;
    s.CopyArray(11, 12);
    const session::Subset& all = s.CompleteSet();
    // All folds are made beforehand, because one case trains on a second fold besides its own.
    session::Subset folds[41];
    for (std::uint32_t held = 0; held < 41; ++held) {
        folds[held].Rows().Entries() = all.Rows().Entries();
        for (std::uint32_t c = 0; c < 41; ++c)
            if (c != held) folds[held].Columns().Entries().push_back(c);
    }
    const std::vector<BlockKind> kinds = BlockKinds();
    // The places of the polynomial and the radial kind in BlockKinds.
    for (int kind : {2, 3}) {
        const BlockKind& make = kinds[kind];
        SCOPED_TRACE(make.name);
        // Array 0 lacks a value. Array 11 has its twin 12 left in the training, so the held-out
        // array equals a training row.
        for (std::uint32_t held : {0u, 11u, 30u}) {
            SCOPED_TRACE("held out " + std::to_string(held));
            std::vector<std::uint32_t> results[3];
            for (int road = 0; road < 3; ++road) {
                // Every road starts with an empty store, so none can use the rows that the road
                // before it left.
                SupportVectorMachine::ForgetSharedKernels();
                SupportVectorMachine::SetKernelSharing(road < 2);
                std::unique_ptr<Classifier> c = make.make(false);
                c->Train(*s.session.GetCurrentGroups(false), s.Layer(), folds[held],
                         *s.session.GetTableInfo(true), ProgressLink());
                ASSERT_TRUE(c->IsReady());
                if (road == 1) {
                    SupportVectorMachine::ForgetSharedKernels();
                    // Seven further on, modulo 41, is always another fold: 7, 18 and 37 for the
                    // held-out arrays 0, 11 and 30. The machine itself is dropped at once; what
                    // matters is the order in which its training filled the store.
                    make.make(false)->Train(*s.session.GetCurrentGroups(false), s.Layer(),
                                            folds[(held + 7) % 41], *s.session.GetTableInfo(true),
                                            ProgressLink());
                }
                // Scores are taken after the store was changed, so a classifier that still trusted
                // its old places in the store would read other rows.
                for (std::size_t g = 0; g < c->GetGroupCount(); ++g) {
                    RefTable scores;
                    c->ScoreEntries(scores, s.Layer(), all, g);
                    for (std::uint32_t e = 0; e < 41; ++e)
                        results[road].push_back(FloatBits(scores.At(e).value));
                }
            }
            SupportVectorMachine::SetKernelSharing(true);
            // Both roads with the store are measured against the one without it, which says more
            // than if they merely agreed with each other.
            EXPECT_EQ(results[0], results[2]);
            EXPECT_EQ(results[1], results[2]);
        }
    }
}

// Gives the classifier as the text its file would hold, so that two classifiers can be compared in
// everything that is saved.
std::string Document(const Classifier& c) {
    std::ostringstream os;
    XmlWriter w(os);
    c.Save(w);
    w.CloseAll();
    return os.str();
}

// Reads in binary, so that line ends are not changed. The extra brackets around the first iterator
// keep the line from being read as the declaration of a function.
std::string Bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ClassifierFileCache, AStoredCopyIsWhatTheFileReadsBack) {
    BlockStudy s;
    // Texts and numbers that the file's attributes keep or change: a name with the characters the XML
    // escapes and one beyond ISO-8859-1, one that is no UTF-8, a penalty of more than six digits.
    s.RowGroups().groups[0]->name = "A & <\"A\u2032\">";
    // The byte FF occurs in no UTF-8 text. The names are set before training, so that they reach
    // the classifier through its groups.
    s.RowGroups().groups[1]->name = "B\xff";
    const std::filesystem::path dir = testing_support::TestTempDir();
    for (const BlockKind& kind : BlockKinds())
        for (int dimred : {0, 3}) {
            SCOPED_TRACE(std::string(kind.name) + ", reduction " + std::to_string(dimred));
            std::unique_ptr<Classifier> c = TrainedForAFile(s, kind, dimred);
            // Every round writes to the same two names, so a copy kept from the round before must
            // not be given out for the new file.
            const std::filesystem::path file = dir / "kept.CLS", other = dir / "read.CLS";
            // Saves through a reference: the classifier stays with the test, and the cache has to
            // hold a copy of its own.
            ASSERT_TRUE(SaveClassifier(*c, file));
            // The same bytes under another name are read from the file.
            std::filesystem::copy_file(file, other, std::filesystem::copy_options::overwrite_existing);
            std::string error;
            std::unique_ptr<Classifier> kept = LoadClassifier(file, &error),
                                        read = LoadClassifier(other, &error);
            ASSERT_TRUE(kept && read) << error;
            // The kept copy must show what the file does to names and numbers, not what the
            // classifier held before it was saved. Comparing with the one that was really read
            // proves this.
            EXPECT_EQ(Document(*kept), Document(*read));
            EXPECT_EQ(kept->keyMap, read->keyMap);
            for (std::size_t g = 0; g < read->GetGroupCount(); ++g)
                EXPECT_EQ(kept->GetGroup(g).name, read->GetGroup(g).name);
            if (auto* m = dynamic_cast<SupportVectorMachine*>(read.get())) {
                // The bits are compared, so the 1/3 set in training has to come through exactly.
                // The cast of `kept` relies on both being of the same kind, which was asked of
                // `read` only.
                EXPECT_EQ(FloatBits(static_cast<SupportVectorMachine&>(*kept).penalty),
                          FloatBits(m->penalty));
                EXPECT_EQ(FloatBits(static_cast<SupportVectorMachine&>(*kept).tolerance),
                          FloatBits(m->tolerance));
            }
            EXPECT_TRUE(kept->IsReady());
            EXPECT_TRUE(kept->groupRisk.empty());
            EXPECT_EQ(kept->fileName, file.string());
            std::vector<int> missing, copy;
            // Each classifier keeps its own match, so both need the call before scoring. The two
            // lists are only there to be filled.
            kept->MatchKeys(missing, copy, *s.session.GetTableInfo(false));
            read->MatchKeys(missing, copy, *s.session.GetTableInfo(false));
            // Gene 7 lacks two values, genes 0 and 100 none, so scoring is compared with gaps and
            // without them.
            for (std::uint32_t e : {0u, 7u, 100u}) {
                RefTable values;
                s.Layer().GetRow(values, e);
                for (std::size_t g = 0; g < c->GetGroupCount(); ++g)
                    EXPECT_EQ(FloatBits(kept->Score(values, g)), FloatBits(read->Score(values, g))) << e;
            }
        }
}

TEST(ClassifierFileCache, ASavedClassifierIsKeptAsTheFileReadsBackAndSharedOnlyWhileNoOneHasIt) {
    BlockStudy s;
    s.RowGroups().groups[0]->name = "A & <\"A\u2032\">";
    const std::filesystem::path dir = testing_support::TestTempDir();
    const session::KTableInfo& features = *s.session.GetTableInfo(false);
    for (const BlockKind& kind : BlockKinds())
        for (int dimred : {0, 3}) {
            SCOPED_TRACE(std::string(kind.name) + ", reduction " + std::to_string(dimred));
            std::unique_ptr<Classifier> c = TrainedForAFile(s, kind, dimred);
            const std::filesystem::path file = dir / "taken.CLS", other = dir / "other.CLS";
            // The classifier goes to the cache with its parts; the file holds what it held.
            ASSERT_TRUE(SaveClassifier(std::move(c), file));
            std::filesystem::copy_file(file, other, std::filesystem::copy_options::overwrite_existing);
            std::string error;
            std::shared_ptr<Classifier> kept = LoadSharedClassifier(file, &error);
            const std::unique_ptr<Classifier> read = LoadClassifier(other, &error);
            ASSERT_TRUE(kept && read) << error;
            EXPECT_EQ(Document(*kept), Document(*read));
            // Compared with the bytes on the disk as well, so the kept object and the file cannot
            // both differ from what was written.
            EXPECT_EQ(Document(*kept), Bytes(file));
            EXPECT_EQ(kept->fileName, file.string());
            EXPECT_TRUE(kept->IsReady());
            // The classifier was handed over fresh from training, with its risks. They are not in
            // the file, so the kept object must have dropped them.
            EXPECT_TRUE(kept->groupRisk.empty());
            if (auto* m = dynamic_cast<SupportVectorMachine*>(read.get())) {
                EXPECT_EQ(FloatBits(static_cast<SupportVectorMachine&>(*kept).penalty),
                          FloatBits(m->penalty));
                EXPECT_EQ(FloatBits(static_cast<SupportVectorMachine&>(*kept).tolerance),
                          FloatBits(m->tolerance));
            }
            // While one user has it, another gets a copy of its own, matched apart.
            const std::shared_ptr<Classifier> second = LoadSharedClassifier(file, &error);
            ASSERT_TRUE(second);
            EXPECT_NE(second.get(), kept.get());
            std::vector<int> missing, copy;
            kept->MatchKeys(missing, copy, features);
            // `kept` has just been matched, and `second` must not have noticed: all its keys are
            // still without an entry, as after reading a file.
            EXPECT_TRUE(
                std::all_of(second->keyMap.begin(), second->keyMap.end(), [](int k) { return k == -1; }));
            EXPECT_EQ(Document(*second), Document(*read));
            second->MatchKeys(missing, copy, features);
            // The features are those of the training, so all three classifiers end with the same
            // match and their scores can be compared to the bit.
            read->MatchKeys(missing, copy, features);
            for (std::uint32_t e : {0u, 7u, 100u}) {
                RefTable values;
                s.Layer().GetRow(values, e);
                for (std::size_t g = 0; g < read->GetGroupCount(); ++g) {
                    EXPECT_EQ(FloatBits(kept->Score(values, g)), FloatBits(read->Score(values, g))) << e;
                    EXPECT_EQ(FloatBits(second->Score(values, g)), FloatBits(read->Score(values, g))) << e;
                }
            }
            // Once no one has it, the next user gets the kept one again.
            Classifier* const address = kept.get();
            kept.reset();
            EXPECT_EQ(LoadSharedClassifier(file, &error).get(), address);
        }
}

TEST(ClassifierFileCache, AFileIsReadAgainOnceItChanged) {
    BlockStudy s;
    const std::filesystem::path dir = testing_support::TestTempDir(), file = dir / "once.CLS";
    KnnClassifier knn(true);
    knn.Train(s.RowGroups(), s.Layer(), s.CompleteSet(), *s.session.GetTableInfo(false), ProgressLink());
    ASSERT_TRUE(SaveClassifier(knn, file));
    // The undamaged text, used below to put the file right again.
    const std::string saved = Bytes(file);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    // Written in place with the same size and the time put back, as a copy that keeps times leaves it: the
    // change time still tells, and the damage is read and refused.
    auto damage = [&] {
        // Opened for reading and writing, since opening for writing alone would empty the file.
        // Five bytes in the middle are overwritten, so the size stays. The stream is closed when
        // the lambda ends, before the times are set, so no late write can move them again.
        std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(static_cast<std::streamoff>(saved.size() / 2));
        f << "#####";
    };
    damage();
    // The access and modification times can be set back, but the call itself sets the change time
    // to now, and no call puts that one back.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    // These two checks make sure that the test has hidden the change from a look at size and
    // modification time; otherwise the refusal below would prove less.
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    std::string error;
    EXPECT_FALSE(LoadClassifier(file, &error));
    // A new time is a change too.
    std::ofstream(file, std::ios::binary) << saved;
    struct timespec later[2] = {before.st_atim, before.st_mtim};
    // One second later than the first save, while the size and the content are those of the saved
    // file.
    later[1].tv_sec += 1;
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), later, 0), 0);
    EXPECT_TRUE(LoadClassifier(file, &error)) << error;
    damage();
    // The same times as at the load just before and the same size again, this time against a copy
    // that came from reading and not from saving.
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), later, 0), 0);
    EXPECT_FALSE(LoadClassifier(file, &error));
    // Another file put in its place by a rename is read, and then kept.
    const std::filesystem::path copy = dir / "copy.CLS";
    // Written under another name first, so the rename puts a different file, complete from the
    // start, in place of the damaged one.
    std::ofstream(copy, std::ios::binary) << saved;
    std::filesystem::rename(copy, file);
    EXPECT_TRUE(LoadClassifier(file, &error)) << error;
    damage();
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    // The load before this one succeeded, so there may be a kept copy; the damage has to be
    // noticed all the same.
    EXPECT_FALSE(LoadClassifier(file, &error));
    // A folder or a pipe is not read.
    EXPECT_FALSE(LoadClassifier(dir, &error));
    EXPECT_FALSE(error.empty());
    const std::filesystem::path pipe = dir / "pipe.CLS";
    // Opening a pipe for reading waits until someone writes to it, and no one does here. A load
    // that simply opened it would hang.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Cleared so that the message checked below comes from the pipe and not from the folder.
    error.clear();
    EXPECT_FALSE(LoadClassifier(pipe, &error));
    EXPECT_FALSE(error.empty());
}

// The levels of kernels this processor runs, each made current in turn; the best one again at the end.
template <class F> void ForEveryKernelLevel(F&& f) {
    using classification::KernelLevel;
    for (KernelLevel level : {KernelLevel::kBase, KernelLevel::kAvx2, KernelLevel::kAvx512}) {
        // A level that this processor cannot run is refused and skipped, so the number of levels
        // tested depends on the machine.
        if (!classification::UseKernelLevel(level)) continue;
        SCOPED_TRACE("kernel level " + std::to_string(static_cast<int>(level)));
        // A fatal check inside `f` leaves only `f`, so the loop goes on and the best level is
        // still put back at the end.
        f();
    }
    classification::UseKernelLevel(classification::BestKernelLevel());
}

TEST(ScoreKernels, OrderedDistancesAddElementAfterElement) {
    using classification::kLanes;
    std::mt19937 rng(81);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    // Past a chunk of elements and a group of rows, in whole fours of rows and with the rest.
    ForEveryKernelLevel([&] {
        for (std::size_t n : {0u, 1u, 17u, 100u, 300u})
            for (std::size_t rows : {1u, 3u, 4u, 9u, 37u})
                for (bool masked : {false, true}) {
                    SCOPED_TRACE(std::to_string(n) + " elements, " + std::to_string(rows) + " rows" +
                                 (masked ? ", masked" : ""));
                    // Lanes lie side by side in `q`: element i of lane l is at kLanes * i + l. The
                    // rows of `t` are n + 3 apart and the gap is filled with numbers too, so a
                    // kernel that runs past a row's end gives a wrong sum.
                    std::vector<float> q(n * kLanes), t(rows * (n + 3));
                    // A mask of -1, all bits set, lets an element count and 0 leaves it out. It
                    // has 64 bits, the width of the doubles being summed.
                    std::vector<std::int64_t> counted(n * kLanes, -1);
                    for (float& v : q)
                        v = value(rng);
                    for (float& v : t)
                        v = value(rng);
                    // An infinite value where it does not count leaves the sum as it is.
                    if (masked && n > 1) {
                        // Lane 2 of element 1 is left out and made infinite. Multiplying by zero
                        // would turn it into NaN, so the kernel really has to drop it. This needs
                        // a second element, hence n > 1.
                        counted[kLanes * 1 + 2] = 0;
                        q[kLanes * 1 + 2] = std::numeric_limits<float>::infinity();
                        for (std::size_t l = 0; l < kLanes; l += 3)
                            counted[kLanes * (n - 1) + l] = 0;
                    }
                    std::vector<float> out(rows * kLanes);
                    // A null mask means that every element counts.
                    classification::OrderedSquaredDistances(q.data(), masked ? counted.data() : nullptr, n,
                                                            t.data(), n + 3, rows, out.data());
                    for (std::size_t r = 0; r < rows; ++r)
                        for (std::size_t l = 0; l < kLanes; ++l) {
                            // The plain sum in the order of the elements. Floating-point addition
                            // depends on the order, so equal bits show that a kernel may work on
                            // several lanes or rows at once but not split one sum.
                            double sum = 0.0;
                            for (std::size_t i = 0; i < n; ++i) {
                                if (masked && counted[kLanes * i + l] == 0) continue;
                                const double d = double(q[kLanes * i + l]) - t[r * (n + 3) + i];
                                sum += d * d;
                            }
                            ASSERT_EQ(FloatBits(out[r * kLanes + l]), FloatBits(static_cast<float>(sum)))
                                << r << ", " << l;
                        }
                }
    });
}

// The same bit comparison as FloatBits, for sums that are kept in double.
std::uint64_t DoubleBits(double d) {
    std::uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// The sums of the machines in sixteen lanes, written out: lane k adds the terms of the elements i = k mod
// 16 of the whole sixteens, lane 0 the rest after them; then the lanes k, k + 4, k + 8, k + 12 pairwise and
// the four results pairwise.
template <class Term> double SixteenLanes(std::size_t n, Term term) {
    double s[16] = {};
    // With 33 elements `whole` is 32: each lane gets two terms, and element 32 is added to lane 0.
    // With 5 it is 0, and all the terms go to lane 0 one after another.
    const std::size_t whole = n / 16 * 16;
    for (std::size_t i = 0; i < whole; ++i)
        s[i % 16] += term(i);
    for (std::size_t i = whole; i < n; ++i)
        s[0] += term(i);
    double l[4];
    for (int k = 0; k < 4; ++k)
        l[k] = (s[k] + s[4 + k]) + (s[8 + k] + s[12 + k]);
    // The brackets are part of the definition, because adding the same lanes in another order may
    // round differently.
    return (l[0] + l[1]) + (l[2] + l[3]);
}

TEST(ScoreKernels, MachineSumsAddInSixteenLanes) {
    std::mt19937 rng(2081);
    std::uniform_real_distribution<float> value(-5.0f, 5.0f);
    ForEveryKernelLevel([&] {
        // Covers no elements, fewer than sixteen, exactly sixteen, and lengths with a rest: 33
        // leaves 1, and 3051 = 190 * 16 + 11 leaves 11.
        for (std::size_t n : {0u, 5u, 16u, 33u, 3051u}) {
            SCOPED_TRACE(std::to_string(n) + " elements");
            std::vector<float> a(n), b(n), mask(n);
            for (std::size_t i = 0; i < n; ++i) {
                a[i] = value(rng);
                b[i] = value(rng);
                // Leaves out the elements 3, 10, 17 and so on, which fall in changing lanes.
                mask[i] = i % 7 == 3 ? 0.0f : 1.0f;
            }
            // The product of two floats is exact in double, so only the order of the additions can
            // change this sum. The squares of the differences below may round as well.
            const double dot = SixteenLanes(n, [&](std::size_t i) { return double(a[i]) * b[i]; });
            const double squared = SixteenLanes(n, [&](std::size_t i) {
                const double d = double(a[i]) - b[i];
                return d * d;
            });
            const double masked = SixteenLanes(n, [&](std::size_t i) {
                const double d = double(a[i]) - b[i];
                // The mask multiplies the finished square, so an element left out adds zero but
                // still has its place in its lane.
                return mask[i] * (d * d);
            });
            EXPECT_EQ(DoubleBits(classification::Dot(a.data(), b.data(), n)), DoubleBits(dot));
            EXPECT_EQ(DoubleBits(classification::SquaredDistance(a.data(), b.data(), n)),
                      DoubleBits(squared));
            EXPECT_EQ(DoubleBits(classification::MaskedSquaredDistance(a.data(), mask.data(), b.data(), n)),
                      DoubleBits(masked));
        }
    });
}

TEST(ScoreKernels, ScaledSumsRoundEachProductBeforeItsSum) {
    // Factors and values whose products are not exact in double, so that a fused multiply-add or another
    // order would change last bits; lengths around the vectors' widths.
    std::mt19937 rng(5081);
    std::uniform_real_distribution<double> factor(-3.0, 3.0);
    std::uniform_real_distribution<float> value(-1e3f, 1e3f);
    ForEveryKernelLevel([&] {
        for (std::size_t n : {0u, 3u, 4u, 9u, 16u, 37u}) {
            SCOPED_TRACE(std::to_string(n) + " elements");
            // One element longer than the kernel is told: the last must still be 0.1 at the end,
            // which shows that nothing is written past n.
            std::vector<double> sums(n + 1, 0.1), expected(n + 1, 0.1);
            // Five terms are added to the same sums, so that a small difference in one rounding
            // has the chance to be carried on.
            for (int term = 0; term < 5; ++term) {
                const double f = factor(rng) / 7.0;
                std::vector<float> x(n);
                for (float& v : x)
                    v = value(rng) / 3.0f;
                classification::AddScaled(sums.data(), f, x.data(), n);
                for (std::size_t i = 0; i < n; ++i) {
                    // The volatile makes the compiler store the product rounded to double before
                    // it is added; otherwise it might fuse the two steps here and spoil the
                    // expected value.
                    const volatile double product = f * double(x[i]);
                    expected[i] = expected[i] + product;
                }
            }
            for (std::size_t i = 0; i <= n; ++i)
                EXPECT_EQ(DoubleBits(sums[i]), DoubleBits(expected[i])) << i;
        }
    });
}

TEST(ScoreKernels, RowsSideBySideHashAndCompareAsRowsDo) {
    using classification::kLanes;
    std::mt19937 rng(3081);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    ForEveryKernelLevel([&] {
        for (std::size_t n : {0u, 3u, 8u, 21u, 300u}) {
            SCOPED_TRACE(std::to_string(n) + " elements");
            // `rows` holds one row after another and `block` the same numbers turned round, with
            // element c of all the rows next to each other.
            std::vector<float> rows(kLanes * n), block(n * kLanes);
            for (float& v : rows)
                v = value(rng);
            for (std::size_t l = 0; l < kLanes; ++l)
                for (std::size_t c = 0; c < n; ++c)
                    block[c * kLanes + l] = rows[l * n + c];
            std::uint64_t hashes[kLanes];
            // The hash of a row must not depend on how it is laid out, or a row stored by one road
            // would not be found by the other.
            classification::HashSideBySide(block.data(), n, hashes);
            for (std::size_t l = 0; l < kLanes; ++l)
                EXPECT_EQ(hashes[l], classification::RowHash(rows.data() + l * n, 1, n)) << l;
            // Each row against itself, except: row 1 has no candidate, row 2 one that differs in its last
            // element, row 5 one that is another row, row 6 one that differs only in the sign of a zero.
            std::vector<float> other(rows.begin(), rows.end());
            // With no elements there is nothing to change, and the writes would go outside the
            // vectors.
            if (n > 0) {
                other[2 * n + n - 1] += 1.0f;
                // Set in `rows` and in `block` alike, since both stand for the same row; element 0
                // of row 6 is at place 6 in the block. 0 and -0 are equal as numbers but not as
                // bits, and the kernel has to tell them apart.
                rows[6 * n] = 0.0f;
                block[6] = 0.0f;
                other[6 * n] = -0.0f;
            }
            const float* candidates[kLanes];
            for (std::size_t l = 0; l < kLanes; ++l)
                candidates[l] = other.data() + l * n;
            candidates[1] = nullptr;
            candidates[5] = other.data() + 4 * n;
            // Bit l stands for row l. With elements to compare, the rows 0, 3, 4 and 7 agree,
            // which gives 1 + 8 + 16 + 128 = 153; a null candidate leaves its bit clear.
            unsigned expected = 0;
            for (std::size_t l = 0; l < kLanes; ++l) {
                if (!candidates[l]) continue;
                if (std::memcmp(candidates[l], rows.data() + l * n, n * sizeof(float)) == 0)
                    expected |= 1u << l;
            }
            EXPECT_EQ(classification::SameSideBySide(block.data(), n, candidates), expected);
        }
    });
}

TEST(ScoreKernels, PresentValuesOfEightConsecutiveEntries) {
    using classification::kLanes;
    std::mt19937 rng(4081);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    ForEveryKernelLevel([&] {
        for (std::size_t n : {1u, 8u, 13u}) {
            SCOPED_TRACE(std::to_string(n) + " features");
            // Negative, NaN and zero errors among the measurements.
            std::vector<KElement> cells(n * kLanes);
            // The first case that fits counts: cell 1 gets a negative error, cell 3 a NaN, cell 0
            // a zero and cell 2 an ordinary one. Five, seven and three share no factor with the
            // eight lanes, so each kind moves through all of them.
            for (std::size_t i = 0; i < cells.size(); ++i) {
                const float error = i % 5 == 1   ? -1.0f
                                    : i % 7 == 3 ? std::numeric_limits<float>::quiet_NaN()
                                    : i % 3 == 0 ? 0.0f
                                                 : 0.5f;
                cells[i] = KElement(value(rng), error);
            }
            // Each pointer leads to kLanes consecutive elements, one feature of neighbouring
            // entries.
            std::vector<const KElement*> pairs(n);
            for (std::size_t f = 0; f < n; ++f)
                pairs[f] = cells.data() + f * kLanes;
            const std::size_t stride = n + 2;
            // Filled with 9, which lies outside the values' range of -2 to 2, so a place that was
            // not written, or wrongly written, can be recognised.
            std::vector<float> side(n * kLanes, 9.0f), out(kLanes * stride, 9.0f),
                counted(kLanes * stride, 9.0f);
            std::uint32_t present[kLanes] = {}, transposed[kLanes] = {};
            // The first kernel keeps the entries side by side, feature after feature; the second
            // gives each entry a row of its own, `stride` apart, with a second array telling which
            // values count. Both also count the values present in each entry.
            classification::PresentSideBySide(pairs.data(), n, side.data(), present);
            classification::PresentTransposed(pairs.data(), n, out.data(), counted.data(), stride,
                                              transposed);
            for (std::size_t l = 0; l < kLanes; ++l) {
                std::uint32_t count = 0;
                for (std::size_t f = 0; f < n; ++f) {
                    const KElement& v = cells[f * kLanes + l];
                    // An absent value becomes a plain 0 and not -0, as the bits are compared,
                    // whatever number the cell held.
                    const float expected = v.IsPresent() ? v.value : 0.0f;
                    count += v.IsPresent();
                    EXPECT_EQ(FloatBits(side[f * kLanes + l]), FloatBits(expected)) << f << ", " << l;
                    EXPECT_EQ(FloatBits(out[l * stride + f]), FloatBits(expected)) << f << ", " << l;
                    EXPECT_EQ(counted[l * stride + f], v.IsPresent() ? 1.0f : 0.0f) << f << ", " << l;
                }
                EXPECT_EQ(present[l], count) << l;
                EXPECT_EQ(transposed[l], count) << l;
                // Nothing beyond the features is written.
                EXPECT_EQ(out[l * stride + n], 9.0f);
            }
        }
    });
}

TEST(ClassifierThreads, EveryPartOnceFailuresReachTheCallerAndPartsOfPartsRunInPlace) {
    // One thread, a few, and 0, the setting that the tests go back to when they are done.
    for (int threads : {1, 3, 0}) {
        SCOPED_TRACE(threads);
        classification::SetThreadCount(threads);
        // The counters are atomic because parts on different threads raise them at the same time.
        std::vector<std::atomic<int>> runs(1000);
        classification::OnThreads(runs.size(), [&](std::size_t p) {
            ++runs[p];
            // A part's own parts run on its thread, each once.
            std::vector<int> inner(5, 0);
            // `inner` holds plain ints, which is correct only while the inner parts stay on the
            // thread of the outer one. Waiting for other threads of the same pool here could also
            // block it for good.
            classification::OnThreads(inner.size(), [&](std::size_t q) { ++inner[q]; });
            // Adding 100 carries an inner failure out to the check after the loop, where any count
            // but 1 is reported.
            for (int i : inner)
                if (i != 1) runs[p] += 100;
        });
        for (std::size_t p = 0; p < runs.size(); ++p)
            EXPECT_EQ(runs[p].load(), 1) << p;
        std::atomic<int> done{0};
        EXPECT_THROW(classification::OnThreads(64,
                                               [&](std::size_t p) {
                                                   // Counted before the throw, so part 40 is among the
                                                   // 64 as well.
                                                   ++done;
                                                   if (p == 40) throw std::runtime_error("part 40");
                                               }),
                     std::runtime_error);
        // Every other part still ran, and the pool serves the next call.
        EXPECT_EQ(done.load(), 64);
        std::atomic<std::size_t> sum{0};
        // Each call gets a range from b up to but not including e. Together they must cover 0 to
        // 9999 once, for the sum to be 10000 * 9999 / 2 = 49995000.
        classification::ForRanges(10000, 1000, [&](std::size_t b, std::size_t e) {
            for (std::size_t i = b; i < e; ++i)
                sum += i;
        });
        EXPECT_EQ(sum.load(), 10000u * 9999u / 2);
    }
    // Puts the setting of the whole process back for the tests that follow.
    classification::SetThreadCount(0);
}

} // namespace
