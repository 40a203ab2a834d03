#pragma once

// The top bar's share button reaches the player view through this.
class OrvPlayerNavLayerDelegate {
public:
    virtual ~OrvPlayerNavLayerDelegate() = default;
    virtual void didShareBtn() {}
};
