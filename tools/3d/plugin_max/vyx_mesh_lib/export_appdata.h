// Per-node export properties: application-data chunks of the node, one text per key. Ids, texts
// and defaults are stored in scenes: never change them.
#ifndef VX_EXPORT_APPDATA_H
#define VX_EXPORT_APPDATA_H

#include <cstdint>

#include "host/max_types.h"

// The address of every property chunk: this class, the utility super class, the key as sub id.
constexpr Class_ID VYX3D_APPDATA_CLASS_ID(0x04d64858, 0x16d1751d);
constexpr SClass_ID VYX3D_APPDATA_SUPER_CLASS_ID = 0x1020;

// LOD and multi-resolution mesh
constexpr uint32_t VYX3D_APPDATA_LOD_NAME_COUNT = 0x54d23609;
constexpr uint32_t VYX3D_APPDATA_LOD_NAME_COUNT_MAX = 10; // names reserved
// The ten names take 0x54d2360a to 0x54d23613, and the blend-in id follows directly: an eleventh
// name would overwrite that property.
constexpr uint32_t VYX3D_APPDATA_LOD_NAME = 0x54d2360a;   // + i, i < 10
constexpr uint32_t VYX3D_APPDATA_LOD_BLEND_IN = 0x54d23614;
constexpr uint32_t VYX3D_APPDATA_LOD_BLEND_OUT = 0x54d23615;
constexpr uint32_t VYX3D_APPDATA_LOD_COARSE_MESH = 0x54d23616;
constexpr uint32_t VYX3D_APPDATA_LOD_DYNAMIC_MESH = 0x54d23617;
constexpr uint32_t VYX3D_APPDATA_LOD_DIST_MAX = 0x54d23618;
constexpr uint32_t VYX3D_APPDATA_LOD_BLENDLENGTH = 0x54d23619;
constexpr uint32_t VYX3D_APPDATA_MRM_ACTIVE = 0x54d2361a;
constexpr uint32_t VYX3D_APPDATA_MRM_SKIN_REDUCTION = 0x54d2361b;
constexpr uint32_t VYX3D_APPDATA_MRM_STEPS = 0x54d2361c;
constexpr uint32_t VYX3D_APPDATA_MRM_DIVISOR_POLY = 0x54d2361d;
constexpr uint32_t VYX3D_APPDATA_MRM_DIST_FINEST = 0x54d2361e;
constexpr uint32_t VYX3D_APPDATA_MRM_DIST_MIDDLE = 0x54d2361f;
constexpr uint32_t VYX3D_APPDATA_MRM_DIST_COARSEST = 0x54d23620;
// Ids are grouped by subject, not by value: this one lies far from its neighbours, between the
// collision and vegetable ids. Search the whole header before taking a free-looking number.
constexpr uint32_t VYX3D_APPDATA_BONE_LOD_DISTANCE = 0x54d23657;
constexpr uint32_t VYX3D_APPDATA_CHARACTER_LOD = 0x54d2365a;

// Instance, collision and visibility
constexpr uint32_t VYX3D_APPDATA_INSTANCE_SHAPE = 0x7b2;
constexpr uint32_t VYX3D_APPDATA_INSTANCE_NAME = 0x54d23622;
// The collision export builds one mesh for each distinct name here; nodes with no name are
// gathered under "unknown_ig".
constexpr uint32_t VYX3D_APPDATA_INSTANCE_GROUP_NAME = 0x54d23624;
constexpr uint32_t VYX3D_APPDATA_DONT_ADD_TO_SCENE = 0x54d23623;
constexpr uint32_t VYX3D_APPDATA_DONT_EXPORT = 0x54d23625;
// Read as a number with default 0. The list of collision builds takes only nodes set to exactly 1,
// so other values stay out of it.
constexpr uint32_t VYX3D_APPDATA_COLLISION = 0x54d23655;
// Any value but 0 gives all the node's collision faces surface -1, which marks them as exterior
// when edges are matched.
constexpr uint32_t VYX3D_APPDATA_COLLISION_EXTERIOR = 0x54d23656;
constexpr uint32_t VYX3D_APPDATA_CAMERA_COLLISION_MESH_GENERATION = 0x54d2368f;
constexpr uint32_t VYX3D_APPDATA_FLOATING_OBJECT = 0x54d2362a;

// Accelerators (portals and clusters) and audio
constexpr uint32_t VYX3D_APPDATA_ACCEL = 0x54d23621;
constexpr uint32_t VYX3D_APPDATA_OCC_MODEL = 0x50c272c;
constexpr uint32_t VYX3D_APPDATA_OPEN_OCC_MODEL = 0x50c272d;
constexpr uint32_t VYX3D_APPDATA_SOUND_GROUP = 0x50c272e;
constexpr uint32_t VYX3D_APPDATA_ENV_FX = 0x50c272f;

// Lighting and lightmaps
constexpr uint32_t VYX3D_APPDATA_LUMEL_SIZE_MUL = 0x54d23627;
constexpr uint32_t VYX3D_APPDATA_SOFT_SHADOW_RADIUS = 0x54d23628;
constexpr uint32_t VYX3D_APPDATA_SOFT_SHADOW_CONE_HEIGHT = 0x54d23629;
constexpr uint32_t VYX3D_APPDATA_REALTIME_LIGHT = 0x54d2363c;
constexpr uint32_t VYX3D_APPDATA_LIGHTMAP_LIGHT = 0x54d2363e;
constexpr uint32_t VYX3D_APPDATA_REALTIME_SUN_LIGHT = 0x54d2363f;
constexpr uint32_t VYX3D_APPDATA_REALTIME_AMBIENT_ADD_SUN = 0x54d23690;
constexpr uint32_t VYX3D_APPDATA_VERTEX_LIGHT_ATTENUATION = 0x54d2363d;
constexpr uint32_t VYX3D_APPDATA_LM_ANIMATED_LIGHT = 0x27b999d;
// Read with default 0, and 0 keeps the light's colour track out of the animation.
constexpr uint32_t VYX3D_APPDATA_LM_ANIMATED_LIGHT_DYNAMIC = 0x27b999e;
constexpr uint32_t VYX3D_APPDATA_LM_LIGHT_GROUP = 0x27b999f;
constexpr uint32_t VYX3D_APPDATA_DONT_CAST_SHADOW_INTERIOR = 0x54d2366c;
constexpr uint32_t VYX3D_APPDATA_DONT_CAST_SHADOW_EXTERIOR = 0x54d2366d;
constexpr uint32_t VYX3D_APPDATA_EXPORT_LMC_ENABLED = 0x54d2366e;
// Groups 0 to 2 take 0x54d2366f to 0x54d23671, well short of the diffuse ids, which start 16
// higher.
constexpr uint32_t VYX3D_APPDATA_EXPORT_LMC_AMBIENT = 0x54d2366f; // + light group, g < 3
constexpr uint32_t VYX3D_APPDATA_EXPORT_LMC_DIFFUSE = 0x54d2367f; // + light group, g < 3
// A count, not a property id: it bounds the offset added to the two ids above.
constexpr uint32_t VYX3D_APPDATA_LIGHT_GROUP_COUNT = 3;

// Vegetable
constexpr uint32_t VYX3D_APPDATA_VEGETABLE = 0x54d23634;
constexpr uint32_t VYX3D_APPDATA_VEGETABLE_ALPHA_BLEND = 0x54d23635;
constexpr uint32_t VYX3D_APPDATA_VEGETABLE_ALPHA_BLEND_ON_LIGHTED = 0x54d23636;
constexpr uint32_t VYX3D_APPDATA_VEGETABLE_ALPHA_BLEND_OFF_LIGHTED = 0x54d23637;
constexpr uint32_t VYX3D_APPDATA_VEGETABLE_DOUBLE_SIDED = 0x54d23638;
constexpr uint32_t VYX3D_APPDATA_VEGETABLE_FORCE_BEST_SIDED_LIGHTING = 0x54d23658;
constexpr uint32_t VYX3D_APPDATA_BEND_CENTER = 0x54d23639;
constexpr uint32_t VYX3D_APPDATA_BEND_FACTOR = 0x54d2363a;

// Vertex program
constexpr uint32_t VYX3D_APPDATA_VERTEX_PROGRAM_ID = 0x54d23640;
// Also a count. The five ids marked "+ level" below are spaced exactly this far apart, so it
// cannot grow without making them overlap.
constexpr uint32_t VYX3D_APPDATA_VPWT_LEVELMAX = 3;
// Levels 0 to 2 use 0x54d23641 to 0x54d23643; a level 3 would read and write the first
// wind-dependence value instead.
constexpr uint32_t VYX3D_APPDATA_VPWT_FREQ = 0x54d23641;          // + level
constexpr uint32_t VYX3D_APPDATA_VPWT_FREQ_WIND_DEP = 0x54d23644; // + level
constexpr uint32_t VYX3D_APPDATA_VPWT_DIST_XY = 0x54d23647;       // + level
constexpr uint32_t VYX3D_APPDATA_VPWT_DIST_Z = 0x54d2364a;        // + level
// The last level's id is 0x54d2364f, directly before the specular lighting id.
constexpr uint32_t VYX3D_APPDATA_VPWT_BIAS = 0x54d2364d;          // + level
constexpr uint32_t VYX3D_APPDATA_VPWT_SPEC_LIGHTING = 0x54d23650;
constexpr uint32_t VYX3D_APPDATA_VPWT_FREQ_SCALE = 0x54d23651;
constexpr uint32_t VYX3D_APPDATA_VPWT_DIST_SCALE = 0x54d23652;

// Mesh interfaces, radial normals, skeleton weights, bones, remanence and landscape
constexpr uint32_t VYX3D_APPDATA_INTERFACE_FILE = 0x54d236ac;
constexpr uint32_t VYX3D_APPDATA_INTERFACE_THRESHOLD = 0x54d236ad;
constexpr uint32_t VYX3D_APPDATA_GET_INTERFACE_NORMAL_FROM_SCENE_OBJECTS = 0x54d236ae;
// Smoothing group 1 uses this id itself and group 32 uses 0x7c877efa, so 32 ids in a row are
// taken.
constexpr uint32_t VYX3D_APPDATA_RADIAL_NORMAL_SM = 0x7c877edb; // + smoothing group - 1, s < 32
// Number of ids in the run above, one for each bit of a 32-bit smoothing group mask.
constexpr uint32_t VYX3D_APPDATA_RADIAL_NORMAL_COUNT = 32;
constexpr uint32_t VYX3D_APPDATA_SKELETON_WEIGHT = 0x54d23653;
constexpr uint32_t VYX3D_APPDATA_SKELETON_WEIGHT_VALUE = 0x54d23654;
constexpr uint32_t VYX3D_APPDATA_EXPORT_BONE_SCALE = 0x54d2365b;
constexpr uint32_t VYX3D_APPDATA_EXPORT_BONE_SCALE_NAME_EXT = 0x54d2365c;
constexpr uint32_t VYX3D_APPDATA_USE_REMANENCE = 0x54d23667;
constexpr uint32_t VYX3D_APPDATA_REMANENCE_SLICE_NUMBER = 0x54d23668;
constexpr uint32_t VYX3D_APPDATA_REMANENCE_SAMPLING_PERIOD = 0x54d23669;
constexpr uint32_t VYX3D_APPDATA_REMANENCE_SHIFTING_TEXTURE = 0x54d2366a;
constexpr uint32_t VYX3D_APPDATA_REMANENCE_ROLLUP_RATIO = 0x54d2366b;
// The two zone ids have a number range of their own, with rotate one below symmetry; nothing may
// be added as an offset to rotate.
constexpr uint32_t VYX3D_APPDATA_ZONE_SYMMETRY = 0x4b805e6b;
constexpr uint32_t VYX3D_APPDATA_ZONE_ROTATE = 0x4b805e6a;

// Animation
constexpr uint32_t VYX3D_APPDATA_EXPORT_NODE_ANIMATION = 0x54d23710;
constexpr uint32_t VYX3D_APPDATA_EXPORT_ANIMATION_PREFIXE_NAME = 0x54d23711;
constexpr uint32_t VYX3D_APPDATA_EXPORT_ANIMATED_MATERIALS = 0x54d2363b;
// Shares the number block of the instance ids, although its subject is animation.
constexpr uint32_t VYX3D_APPDATA_EXPORT_NOTE_TRACK = 0x54d23626;
constexpr uint32_t VYX3D_APPDATA_EXPORT_SSS_TRACK = 0x54d23712;
constexpr uint32_t VYX3D_APPDATA_AUTOMATIC_ANIMATION = 0x54d23659;

// Defaults that several readers share.
constexpr const char* VYX3D_APPDATA_OCC_MODEL_DEFAULT = "no occlusion";
constexpr const char* VYX3D_APPDATA_SOUND_GROUP_DEFAULT = "no sound";
constexpr const char* VYX3D_APPDATA_ENV_FX_DEFAULT = "no fx";
// Kept as text, unlike the float and int defaults below, so a reader has to ask for a string and
// convert it.
constexpr const char* VYX3D_APPDATA_LUMEL_SIZE_MUL_DEFAULT = "1.0";
constexpr float VYX3D_APPDATA_SOFT_SHADOW_RADIUS_DEFAULT = 1.4f;
constexpr float VYX3D_APPDATA_SOFT_SHADOW_CONE_HEIGHT_DEFAULT = 15.f;
constexpr int VYX3D_APPDATA_ACCEL_DEFAULT = 0x20;

// The wind-tree vertex-program settings of a node, read and written as a whole.
struct CVPWindTreeAppData
{
	// An int, so that it can size the arrays and bound signed level loops; the assertion below
	// ties it to the spacing of the ids.
	static constexpr int HrcDepth = 3;
	// The initial values here and below are what a newly made object holds before anything is read
	// from a node.
	float FreqScale = 2.f;
	float DistScale = 2.f;
	// Slider positions 0..100 per tree level.
	int Frequency[HrcDepth] = {10, 0, 0};
	int FrequencyWindDep[HrcDepth] = {0, 0, 0};
	// Only the first level starts above 0, as with Frequency.
	int DistXY[HrcDepth] = {50, 0, 0};
	int DistZ[HrcDepth] = {0, 0, 0};
	// All three levels start at 50, the middle of the slider range, where the other arrays leave
	// the upper levels at 0.
	int Bias[HrcDepth] = {50, 50, 50};
	int SpecularLighting = 0;
};
// If the arrays had more levels than the ids have room for, storing the extra level would write
// over the next property; this stops such a build.
static_assert(CVPWindTreeAppData::HrcDepth == int(VYX3D_APPDATA_VPWT_LEVELMAX));

#endif
