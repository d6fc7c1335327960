// Axis ticks: round 1-2-5 steps with minor ticks and labels for linear axes, decade ticks for log axes.
#pragma once

#include <string>

// Hands out ticks one by one from the low end: relative position (0 at the minimum, 1 at the maximum),
// kind (1 minor, 2 major) and, for majors, a label. A range that is not finite gives no ticks.
class AxisTicks {
public:
    // Widened by 0.0001 of the range on both sides and clamped to -1e10..1e10.
    AxisTicks(double a, double b);

    void SetRange(double minimum, double maximum);
    void SetTickCount(int n);
    // False when there is no further tick.
    bool NextTick(double& position, int& kind, std::string& label);
    // NextTick into the object's own position, kind and label.
    bool Next() { return NextTick(position_, kind_, label_); }
    // Picks the major step among 1, 2 and 5 times a power of ten giving about n intervals.
    void ChooseStep(int n);
    void FormatLabel(double value, std::string& label) const;

    double Minimum() const { return minimum_; }
    double Maximum() const { return maximum_; }
    double Step() const { return step_; }
    double MinorStep() const { return minorStep_; }
    int MinorsPerMajor() const { return minorsPerMajor_; }
    double Position() const { return position_; }
    int Kind() const { return kind_; }
    const std::string& Label() const { return label_; }

protected:
    AxisTicks() = default;
    // The range as given, without widening or clamping.
    void Init(double minimum, double maximum);
    void FirstTick();

    double minimum_ = 0;
    double maximum_ = 0;
    double step_ = 1;
    double current_ = 0;
    double minorStep_ = 1;
    int minorsPerMajor_ = 5;
    std::string label_;
    int kind_ = 0;
    double position_ = 0;
    // Set once adding the step no longer moves the current value (a range tiny against its magnitude).
    bool exhausted_ = false;
};

// Decade ticks when the range spans more than ten times its (positive) low end, the linear ticks otherwise.
class LogAxisTicks : public AxisTicks {
public:
    LogAxisTicks(double a, double b);

    // The next tick's value, kind and label; false when there is none.
    bool Next();
    double Value() const { return value_; }
    bool DecadeMode() const { return decade_ >= 0; }

private:
    double low_ = 0;
    double high_ = 0;
    double decadeStep_ = -1;
    double decade_ = -1;
    double value_ = 0;
};
