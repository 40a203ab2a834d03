#pragma once

// Taps of the bottom bar, reported to the player view.
class OrvPlayerBottomLayerDelegate {
public:
    virtual ~OrvPlayerBottomLayerDelegate() = default;
    // playing: the play button's selected state at the tap.
    virtual void didPlayControl(bool playing) { (void)playing; }
    virtual void didChangeLine(bool show) { (void)show; }
    virtual void didChannelBill(bool show) { (void)show; }
};
