#pragma once

// The programme list keeps the overlay up while the user works in it.
class OrvPlayerBillLayerDelegate {
public:
    virtual ~OrvPlayerBillLayerDelegate() = default;
    virtual void autoFadeOutControlBar() {}
};
