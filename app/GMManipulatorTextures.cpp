/*
 * Fills the process-wide texture registry from one table that pairs each key with an image in the
 * program's resources. A single loop builds the full path, loads the texture with linear filtering
 * and edge clamping, and hands it to the registry.
 */
#include "GMManipulatorTextures.h"

#include "render/StatePresets.h"
#include "render/Texture2D.h"
#include "render/TextureRegistry.h"

#include <QString>

#include <array>

namespace {

struct ManipulatorImage
{
    int key;
    // Path without the "@2x.png" ending, which registerAll() appends.
    const char *basePath;
};

// The size must match the list: one entry too many does not compile, one too few leaves a last
// entry with key 0 and a null path.
constexpr std::array<ManipulatorImage, 19> images{{
    {100, ":/Manip/curve_manip"},
    {112, ":/Manip/scale_cp"},
    {111, ":/Manip/mask_control"},
    {101, ":/Manip/Calibration_manip_horizontal"},
    {102, ":/Manip/Calibration_manip_vertical"},
    {103, ":/MeasureTool/Scale_manip_left"},
    {104, ":/MeasureTool/Scale_manip"},
    {105, ":/MeasureTool/Ruler_manip_left"},
    {106, ":/MeasureTool/Ruler_manip"},
    {108, ":/Manip/moveHandle"},
    {109, ":/Manip/rotateHandle"},
    {110, ":/Manip/ratio_handle"},
    {118, ":/MagnifierLoupe/magnifier_round_mask"},
    {119, ":/MagnifierLoupe/magnifier_round_frame"},
    {115, ":/MeasureTool/add_dimension/arrow_right_handle"},
    {116, ":/MeasureTool/add_dimension/arrow_right_handle_no_arrow"},
    {117, ":/MeasureTool/add_dimension/arrow_circle"},
    {120, ":/SimulationTool/Add_fill_control"},
    {121, ":/SimulationTool/Remove_fill_control"},
}};

} // namespace

void GMManipulatorTextures::registerAll()
{
    LibVellum::TextureRegistry *registry = LibVellum::TextureRegistry::instance();
    for (const ManipulatorImage &image : images) {
        const QString path = QLatin1String(image.basePath) + QLatin1String("@2x.png");
        registry->registerTexture(LibVellum::Texture2D::fromFile(path, LibVellum::FilterLinear,
                                                                 LibVellum::WrapClampToEdge),
                                  image.key, 0);
    }
}
