#pragma once

// What the player view tells the screen that shows it. Every operation is optional.
class OrvPlayerViewDelegate {
public:
    virtual ~OrvPlayerViewDelegate() = default;
    // True when an item becomes ready to play.
    virtual void playingState(bool playing) { (void)playing; }
    // The screen lock was switched; while it is on the screen keeps to landscape.
    virtual void lockScreenRotation(bool locked) { (void)locked; }
    // The user declined playback over cellular data: leave the screen.
    virtual void backVC() {}
};
