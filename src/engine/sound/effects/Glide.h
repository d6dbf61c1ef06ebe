#pragma once
// A value that moves to a new target in equal steps instead of jumping, so
// a parameter change never clicks. Its owner takes next() once a step (a
// frame, or a block of frames), on the audio thread.

namespace snd {

template <class T>
class Glide {
public:
    explicit Glide(T value = T(0)) : FValue(value), FTarget(value) {}

    T value() const { return FValue; }
    T target() const { return FTarget; }
    bool gliding() const { return FLeft > 0; }

    // From the value now, so a change made during a glide goes on smoothly
    // from what is heard; a target already reached ends the glide.
    void to(T target, int steps)
    {
        FTarget = target;
        FLeft = target == FValue ? 0 : steps;
        if (FLeft > 0)
            FStep = (target - FValue) / T(steps);
    }
    // Straight to the target.
    void settle()
    {
        FValue = FTarget;
        FLeft = 0;
    }
    T next()
    {
        if (FLeft > 0)
            FValue = --FLeft == 0 ? FTarget : FValue + FStep;
        return FValue;
    }

private:
    T FValue;
    T FTarget;
    T FStep = T(0);
    int FLeft = 0;
};

}  // namespace snd
