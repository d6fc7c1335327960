// The base of every analysis result held by a subset-layer pairing: direction, staleness stamps, the
// program that produced it, and the frame that every calculation of a result follows.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

class ProgressLink;
class XmlReader;
class XmlWriter;

namespace session {

class SubsetLayer;

// A part is calculated on the worker thread and read by views on the main thread: the stamps, the time
// and the producing program are atomic, and a part publishes its result only once it is complete.
class KResultPart {
public:
    // Never calculated: stamps that no change counter has, so a new part is stale until its first
    // complete calculation, even while both counters are still at their start.
    static constexpr int kNeverCalculated = -1;

    KResultPart(bool rows, SubsetLayer* owner);
    // Copies the owner, the direction and the stamps only.
    KResultPart(const KResultPart& other);
    KResultPart& operator=(const KResultPart&) = delete;
    virtual ~KResultPart();

    // Takes the result of a part of the same type; true on success.
    virtual bool CopyFrom(const KResultPart& other) = 0;
    virtual std::unique_ptr<KResultPart> Clone() const = 0;
    // Computes the result, normally only when stale.
    virtual void Calculate(const ProgressLink& progress) = 0;
    // The element and type name ("Histogram", "Dendrogram", ...).
    virtual const char* TypeName() const = 0;
    virtual bool IsValid() const = 0;
    virtual void Clear() = 0;
    virtual void WriteXml(XmlWriter& writer) const = 0;
    virtual void ReadXml(XmlReader& reader) = 0;
    // The view kind that shows the part; -1 for the histogram, which is never kept in the parts map.
    virtual int TypeId() const = 0;

    // Copies the owner's current counters into the stamps.
    void MarkCalculated();
    // Either stamp differs from the owner's counter.
    bool IsStale() const;
    std::unique_ptr<KResultPart> CloneIfValid() const;
    // Copies a valid part of the same type id and direction and gives CopyFrom's answer; otherwise
    // clears this part and gives false.
    bool CopyFromCompatible(const KResultPart* other);

    // The subset's rows for a rows part, its columns otherwise; GetOtherIndices the opposite list.
    std::span<const std::uint32_t> GetEntryIndices() const;
    std::span<const std::uint32_t> GetOtherIndices() const;

    // For a part that a view kind's factory made without them: its pairing and direction.
    void Adopt(bool rows, SubsetLayer* owner);

    SubsetLayer* Owner() const { return owner_; }
    bool Rows() const { return rows_; }
    bool IsPresent() const { return present_; }
    int LayerStamp() const { return layerStamp_.load(std::memory_order_acquire); }
    int SubsetStamp() const { return subsetStamp_.load(std::memory_order_acquire); }
    // Milliseconds the last calculation took ("Time").
    int Time() const { return time_.load(std::memory_order_relaxed); }
    void SetTime(int ms) { time_.store(ms, std::memory_order_relaxed); }
    // The program that last calculated the part ("LastProg"); -1 when none.
    int LastProgram() const { return lastProgram_.load(std::memory_order_acquire); }
    void SetLastProgram(int id) { lastProgram_.store(id, std::memory_order_release); }

protected:
    // What a calculation does while another calculation holds its pairing: give up at once (a count a view
    // asks for), or wait until the pairing is free (an analysis a script asked for, which must not be
    // dropped without a word).
    enum class WhenBusy { Skip, Wait };
    // The frame of every calculation: returns false at once when the part is not stale (unless forced), and
    // when its pairing is busy unless `busy` says to wait (false when the link is stopped while waiting);
    // otherwise keeps the pairing busy (also when `compute` throws), times the run, and marks the part
    // calculated only when `compute` says it completed and the link was not stopped. Gives whether the part
    // was calculated.
    bool RunCalculation(const ProgressLink& progress, bool forced, const std::function<bool()>& compute,
                        WhenBusy busy = WhenBusy::Skip);

    bool present_ = false;
    int spare_ = 0;

private:
    std::atomic<int> layerStamp_{kNeverCalculated};
    std::atomic<int> subsetStamp_{kNeverCalculated};
    SubsetLayer* owner_;
    bool rows_;
    std::atomic<int> time_{0};
    std::atomic<int> lastProgram_{-1};
};

} // namespace session
