#pragma once

// The handle and tool images that the scene library's elements and tools look up by key in its
// texture registry. They need the window's GL context current.
class GMManipulatorTextures
{
public:
    // Loads the high-resolution image of each and registers it under its key, variant 0, in a
    // fixed order.
    static void registerAll();
};
