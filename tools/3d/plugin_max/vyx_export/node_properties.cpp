// The Node properties record: reading a set of nodes into it and writing it back.
#include "node_properties.h"

#include <algorithm>
#include <map>

#include "vyx_export.h"

using namespace VXMISC;

namespace
{

using P = CNodePropertiesParam;

// A check box or radio field: the reader's default for the first node and for further ones, and
// the value that means mixed.
struct CIntProperty
{
	// The first node is read with Default and the further ones with FurtherDefault, so a row can
	// make a missing value count differently for the two. On writing, a field that equals Mixed is
	// skipped and the nodes keep what they have.
	uint32_t Key;
	int P::*Field;
	int Default;
	int FurtherDefault;
	int Mixed;
};

// Mixed in the form the controls can show: 2 is the third state of a three-state box, and -1 is an
// index that no radio button has.
constexpr int Check = 2, Radio = -1;

// The table drives both directions: readNodeProperties fills and compares the fields by it, and
// writeNodeProperties stores them under the same keys. A new row needs the mixed value that suits
// its control, since a box can't show -1 and a radio index of 2 is a real choice.
const CIntProperty IntProperties[] = {
    {VYX3D_APPDATA_LOD_BLEND_IN, &P::BlendIn, 0, 0, Check},
    {VYX3D_APPDATA_LOD_BLEND_OUT, &P::BlendOut, 0, 0, Check},
    {VYX3D_APPDATA_LOD_COARSE_MESH, &P::CoarseMesh, 0, 0, Check},
    {VYX3D_APPDATA_LOD_DYNAMIC_MESH, &P::DynamicMesh, 0, 0, Check},
    {VYX3D_APPDATA_MRM_ACTIVE, &P::MRM, 0, 0, Check},
    {VYX3D_APPDATA_MRM_SKIN_REDUCTION, &P::SkinReduction, 1, 1, Radio},
    {VYX3D_APPDATA_CHARACTER_LOD, &P::CharacterLod, 0, 0, Check},
    {VYX3D_APPDATA_GET_INTERFACE_NORMAL_FROM_SCENE_OBJECTS, &P::GetInterfaceNormalsFromSceneObjects, 0, 0, Check},
    {VYX3D_APPDATA_DONT_ADD_TO_SCENE, &P::DontAddToScene, 0, 0, Check},
    {VYX3D_APPDATA_DONT_EXPORT, &P::DontExport, 0, 0, Check},
    {VYX3D_APPDATA_LM_LIGHT_GROUP, &P::LightGroup, 0, 0, Radio},
    {VYX3D_APPDATA_REALTIME_LIGHT, &P::RealTimeLight, 1, 1, Check},
    {VYX3D_APPDATA_LIGHTMAP_LIGHT, &P::LightmapLight, 1, 1, Check},
    {VYX3D_APPDATA_REALTIME_SUN_LIGHT, &P::SunLight, 0, 0, Check},
    {VYX3D_APPDATA_VERTEX_LIGHT_ATTENUATION, &P::VertexLightAttenuation, 0, 0, Check},
    {VYX3D_APPDATA_LM_ANIMATED_LIGHT_DYNAMIC, &P::AnimatedDynamicLight, 0, 0, Check},
    {VYX3D_APPDATA_DONT_CAST_SHADOW_INTERIOR, &P::DontCastShadowInterior, 0, 0, Check},
    {VYX3D_APPDATA_DONT_CAST_SHADOW_EXTERIOR, &P::DontCastShadowExterior, 0, 0, Check},
    {VYX3D_APPDATA_REALTIME_AMBIENT_ADD_SUN, &P::RealTimeAmbientAddSun, 0, 0, Check},
    {VYX3D_APPDATA_EXPORT_LMC_ENABLED, &P::LMCEnabled, 0, 0, Check},
    {VYX3D_APPDATA_FLOATING_OBJECT, &P::FloatingObject, 0, 0, Check},
    {VYX3D_APPDATA_SKELETON_WEIGHT, &P::SkeletonWeight, 0, 0, Check},
    {VYX3D_APPDATA_ZONE_SYMMETRY, &P::ZoneSymmetry, 0, 0, Check},
    {VYX3D_APPDATA_USE_REMANENCE, &P::UseRemanence, 0, 0, Check},
    // Further nodes count a missing value as 0, so two nodes without it show mixed.
    {VYX3D_APPDATA_REMANENCE_SHIFTING_TEXTURE, &P::RemanenceShiftingTexture, 1, 0, Check},
    {VYX3D_APPDATA_CAMERA_COLLISION_MESH_GENERATION, &P::CameraCollision, 0, 0, Radio},
    {VYX3D_APPDATA_EXPORT_NODE_ANIMATION, &P::ExportNodeAnimation, 0, 0, Check},
    {VYX3D_APPDATA_EXPORT_ANIMATION_PREFIXE_NAME, &P::PrefixTracksWithNodeName, 0, 0, Check},
    {VYX3D_APPDATA_EXPORT_NOTE_TRACK, &P::ExportNoteTrack, 0, 0, Check},
    {VYX3D_APPDATA_EXPORT_SSS_TRACK, &P::ExportSSSTrack, 0, 0, Check},
    {VYX3D_APPDATA_EXPORT_ANIMATED_MATERIALS, &P::ExportAnimatedMaterials, 0, 0, Check},
    {VYX3D_APPDATA_AUTOMATIC_ANIMATION, &P::AutomaticAnimation, 0, 0, Check},
    {VYX3D_APPDATA_VEGETABLE, &P::Vegetable, 0, 0, Check},
    {VYX3D_APPDATA_VEGETABLE_ALPHA_BLEND, &P::VegetableAlphaBlend, 0, 0, Radio},
    {VYX3D_APPDATA_VEGETABLE_ALPHA_BLEND_ON_LIGHTED, &P::VegetableAlphaBlendOnLighted, 0, 0, Radio},
    {VYX3D_APPDATA_VEGETABLE_ALPHA_BLEND_OFF_LIGHTED, &P::VegetableAlphaBlendOffLighted, 0, 0, Radio},
    {VYX3D_APPDATA_VEGETABLE_DOUBLE_SIDED, &P::VegetableDoubleSided, 0, 0, Check},
    {VYX3D_APPDATA_VEGETABLE_FORCE_BEST_SIDED_LIGHTING, &P::VegetableForceBestSidedLighting, 0, 0, Check},
    {VYX3D_APPDATA_BEND_CENTER, &P::VegetableBendCenter, 0, 0, Radio},
    {VYX3D_APPDATA_COLLISION, &P::Collision, 0, 0, Check},
    {VYX3D_APPDATA_COLLISION_EXTERIOR, &P::CollisionExterior, 0, 0, Check},
    {VYX3D_APPDATA_EXPORT_BONE_SCALE, &P::ExportBoneScale, 0, 0, Check},
};

// A text field and how the node's value becomes its text.
enum class TTextSource
{
	String,
	Float, // "%g"
	Int    // "%d"
};
// Without this flag an emptied field is written as an empty text and replaces the nodes' value.
constexpr unsigned SkipEmpty = 1;     // an empty text leaves the nodes' value
// Lets a single node store a text that happens to equal DIFFERENT_VALUE_STRING, which is otherwise
// taken as mixed and skipped.
constexpr unsigned OneNodeAlways = 2; // with one node, written whatever it reads
// The rows that use it also set SkipEmpty. Without that, the empty text that stands for mixed
// would be written over the differing values.
constexpr unsigned MixedIsEmpty = 4;  // mixed shows as an empty text

struct CTextProperty
{
	uint32_t Key;
	// A function rather than a pointer to member, because a member pointer can't name one element
	// of an array such as RadialNormals[0]. The returned reference serves for reading and for
	// assigning.
	std::string& (*Field)(P&);
	TTextSource Source;
	const char* StringDefault;
	// The default of Float and Int rows, and of String rows whose StringDefault is null.
	float NumberDefault;
	unsigned Flags;
};

// A lambda without captures converts to the plain function pointer that Field holds.
#define VX_TEXT(member)                                                                                                \
	[](P& p) -> std::string& { return p.member; }

const CTextProperty TextProperties[] = {
    {VYX3D_APPDATA_LOD_DIST_MAX, VX_TEXT(DistMax), TTextSource::Float, "", 1000.f, 0},
    {VYX3D_APPDATA_LOD_BLENDLENGTH, VX_TEXT(BlendLength), TTextSource::Float, "", 5.f, 0},
    {VYX3D_APPDATA_MRM_STEPS, VX_TEXT(NbLod), TTextSource::Int, "", 11, 0},
    {VYX3D_APPDATA_MRM_DIVISOR_POLY, VX_TEXT(Divisor), TTextSource::Int, "", 20, 0},
    {VYX3D_APPDATA_MRM_DIST_FINEST, VX_TEXT(DistanceFinest), TTextSource::Float, "", 5.f, 0},
    {VYX3D_APPDATA_MRM_DIST_MIDDLE, VX_TEXT(DistanceMiddle), TTextSource::Float, "", 30.f, 0},
    {VYX3D_APPDATA_MRM_DIST_COARSEST, VX_TEXT(DistanceCoarsest), TTextSource::Float, "", 200.f, 0},
    {VYX3D_APPDATA_OCC_MODEL, VX_TEXT(OcclusionModel), TTextSource::String, VYX3D_APPDATA_OCC_MODEL_DEFAULT, 0,
     SkipEmpty},
    {VYX3D_APPDATA_OPEN_OCC_MODEL, VX_TEXT(OpenOcclusionModel), TTextSource::String, VYX3D_APPDATA_OCC_MODEL_DEFAULT, 0,
     SkipEmpty},
    {VYX3D_APPDATA_SOUND_GROUP, VX_TEXT(SoundGroup), TTextSource::String, VYX3D_APPDATA_SOUND_GROUP_DEFAULT, 0,
     SkipEmpty},
    {VYX3D_APPDATA_ENV_FX, VX_TEXT(EnvironmentFx), TTextSource::String, VYX3D_APPDATA_ENV_FX_DEFAULT, 0,
     SkipEmpty | MixedIsEmpty},
    {VYX3D_APPDATA_INSTANCE_SHAPE, VX_TEXT(InstanceShape), TTextSource::String, "", 0, OneNodeAlways},
    {VYX3D_APPDATA_INSTANCE_NAME, VX_TEXT(InstanceName), TTextSource::String, "", 0, 0},
    {VYX3D_APPDATA_INSTANCE_GROUP_NAME, VX_TEXT(InstanceGroupName), TTextSource::String, "", 0, 0},
    {VYX3D_APPDATA_INTERFACE_FILE, VX_TEXT(InterfaceFile), TTextSource::String, "", 0, SkipEmpty | MixedIsEmpty},
    {VYX3D_APPDATA_LUMEL_SIZE_MUL, VX_TEXT(LumelSizeMul), TTextSource::String, VYX3D_APPDATA_LUMEL_SIZE_MUL_DEFAULT, 0,
     0},
    {VYX3D_APPDATA_SOFT_SHADOW_RADIUS, VX_TEXT(SoftShadowRadius), TTextSource::String, nullptr,
     VYX3D_APPDATA_SOFT_SHADOW_RADIUS_DEFAULT, 0},
    {VYX3D_APPDATA_SOFT_SHADOW_CONE_HEIGHT, VX_TEXT(SoftShadowConeHeight), TTextSource::String, nullptr,
     VYX3D_APPDATA_SOFT_SHADOW_CONE_HEIGHT_DEFAULT, 0},
    {VYX3D_APPDATA_LM_ANIMATED_LIGHT, VX_TEXT(LightmapAnimationName), TTextSource::String, "", 0, OneNodeAlways},
    {VYX3D_APPDATA_SKELETON_WEIGHT_VALUE, VX_TEXT(SkeletonWeightValue), TTextSource::Float, "", 0.f, 0},
    {VYX3D_APPDATA_ZONE_ROTATE, VX_TEXT(ZoneRotate), TTextSource::Int, "", 0, 0},
    {VYX3D_APPDATA_BEND_FACTOR, VX_TEXT(VegetableBendFactor), TTextSource::Float, "", 1.f, 0},
    {VYX3D_APPDATA_RADIAL_NORMAL_SM + 28, VX_TEXT(RadialNormals[0]), TTextSource::String, "", 0, OneNodeAlways},
    {VYX3D_APPDATA_RADIAL_NORMAL_SM + 29, VX_TEXT(RadialNormals[1]), TTextSource::String, "", 0, OneNodeAlways},
    {VYX3D_APPDATA_RADIAL_NORMAL_SM + 30, VX_TEXT(RadialNormals[2]), TTextSource::String, "", 0, OneNodeAlways},
    {VYX3D_APPDATA_RADIAL_NORMAL_SM + 31, VX_TEXT(RadialNormals[3]), TTextSource::String, "", 0, OneNodeAlways},
    {VYX3D_APPDATA_EXPORT_BONE_SCALE_NAME_EXT, VX_TEXT(ExportBoneScaleNameExt), TTextSource::String, "", 0,
     OneNodeAlways},
    // Written as a float, not as typed (below).
    {VYX3D_APPDATA_BONE_LOD_DISTANCE, VX_TEXT(LodBoneDistance), TTextSource::Float, "", 0.f, 0},
};
#undef VX_TEXT

// Gives the node's value as the edit field shows it. Nodes are compared by this text, so two
// numbers that print alike count as the same value.
std::string textOf(INode& node, const CTextProperty& p)
{
	switch (p.Source)
	{
		case TTextSource::Float:
			return toStringEnglish(CExportVyx::getScriptAppData(node, p.Key, p.NumberDefault));
		case TTextSource::Int:
			// The cast turns the float default into an int, so that the value is asked for as an
			// int and not as a float.
			return toStringEnglish(CExportVyx::getScriptAppData(node, p.Key, int(p.NumberDefault)));
		case TTextSource::String:
		default:
			// The soft shadow rows have a null StringDefault and take the text of NumberDefault
			// instead; building a std::string from the null pointer would be undefined.
			return CExportVyx::getScriptAppData(
			    node, p.Key, p.StringDefault ? std::string(p.StringDefault) : toStringEnglish(p.NumberDefault));
	}
}

// The accelerator word: the type in bits 0-1, then one bit per flag.
struct CAccelFlag
{
	int P::*Field;
	int Bit;
	// True where a clear bit means a checked box.
	bool Inverted;
};
// The flags start at 0x4 because 0x1 and 0x2 hold the type. Each row needs a bit of its own, or
// the later row would undo the earlier one on writing.
const CAccelFlag AccelFlags[] = {
    {&P::FatherVisible, 0x4, false},       {&P::VisibleFromFather, 0x8, false},  {&P::DynamicPortal, 0x10, false},
    {&P::Clusterize, 0x20, false},         {&P::AudibleLikeVisible, 0x40, true}, {&P::FatherAudible, 0x80, false},
    {&P::AudibleFromFather, 0x100, false},
};

// A box is checked when the state of its bit differs from Inverted. The word 0x25 has type 1 and
// gives FatherVisible (0x4) and Clusterize (0x20) as 1; AudibleLikeVisible is 1 as well, because
// 0x40 is clear.
int accelFlag(int accel, const CAccelFlag& f)
{
	const bool set = (accel & f.Bit) != 0;
	return set != f.Inverted ? 1 : 0;
}

} // namespace

// Ranks the scene's nodes by walking the tree, drops nulls and repeats from the input and sorts
// the rest by rank. The node that comes first matters: readNodeProperties takes its values as the
// base for the comparison, and the dialog's caption names it.
std::vector<INode*> sceneOrder(const std::vector<INode*>& nodes, INode* root)
{
	std::map<INode*, size_t> rank;
	if (root)
	{
		// An explicit stack instead of recursion, so a deep hierarchy doesn't use up the call
		// stack.
		std::vector<INode*> stack{root};
		while (!stack.empty())
		{
			INode* n = stack.back();
			stack.pop_back();
			// The size is taken before the insertion, so ranks run 0, 1, 2 in the order of
			// visiting. A root A with children B and C, where B has a child D, gives A 0, B 1, D 2
			// and C 3.
			rank.emplace(n, rank.size());
			// Children are pushed last to first, so that the first child is popped next.
			for (int i = n->NumberOfChildren() - 1; i >= 0; --i)
				if (INode* child = n->GetChildNode(i))
					stack.push_back(child);
		}
	}
	std::vector<INode*> ordered;
	for (INode* n : nodes)
		if (n && std::find(ordered.begin(), ordered.end(), n) == ordered.end())
			ordered.push_back(n);
	// A node without a rank counts as rank.size(), one above the highest rank, and so goes last.
	// The stable sort keeps such nodes in their given order, and with a null root that holds for
	// the whole list.
	std::stable_sort(ordered.begin(), ordered.end(),
	                 [&](INode* a, INode* b)
	                 {
		                 auto ra = rank.find(a), rb = rank.find(b);
		                 const size_t ia = ra == rank.end() ? rank.size() : ra->second;
		                 const size_t ib = rb == rank.end() ? rank.size() : rb->second;
		                 return ia < ib;
	                 });
	return ordered;
}

// Loads the values of the first node, then goes through the others and sets a field to its mixed
// value where one differs. The nodes are dereferenced without a check, so the list must hold no
// nulls; sceneOrder leaves them out.
void readNodeProperties(CNodePropertiesParam& param, const std::vector<INode*>& nodes, TimeValue time)
{
	// The record keeps a pointer, not a copy, so the vector must outlive it. For an empty set this
	// is the one field that changes.
	param.ListNode = &nodes;
	if (nodes.empty())
		return;
	INode& first = *nodes.front();
	for (const CIntProperty& p : IntProperties)
		param.*p.Field = CExportVyx::getScriptAppData(first, p.Key, p.Default);
	for (const CTextProperty& p : TextProperties)
		p.Field(param) = textOf(first, p);
	param.LodNames = CExportVyx::getLodNames(first);
	param.LodListValid = true;
	const int accel = CExportVyx::getScriptAppData(first, VYX3D_APPDATA_ACCEL, VYX3D_APPDATA_ACCEL_DEFAULT);
	// Two bits give 0 to 3, so a real type never equals -1, the mixed value.
	param.AcceleratorType = accel & 3;
	for (const CAccelFlag& f : AccelFlags)
		param.*f.Field = accelFlag(accel, f);
	param.InterfaceThreshold = CExportVyx::getScriptAppData(first, VYX3D_APPDATA_INTERFACE_THRESHOLD, 0.1f);
	param.RemanenceSliceNumber = CExportVyx::getScriptAppData(first, VYX3D_APPDATA_REMANENCE_SLICE_NUMBER, 16);
	param.RemanenceSamplingPeriod = CExportVyx::getScriptAppData(first, VYX3D_APPDATA_REMANENCE_SAMPLING_PERIOD, 0.02f);
	param.RemanenceRollupRatio = CExportVyx::getScriptAppData(first, VYX3D_APPDATA_REMANENCE_ROLLUP_RATIO, 1.f);
	param.VertexProgramId = CExportVyx::getScriptAppData(first, VYX3D_APPDATA_VERTEX_PROGRAM_ID, 0);
	// A material shader that needs its own vertex program bypasses the node's choice.
	uint32 shader = 0;
	param.VertexProgramBypassed =
	    theCVyxExport._ExportVyx && theCVyxExport._ExportVyx->findPerPixelLightingShader(first, time, shader);
	// Must come after the loop over IntProperties, which has just set the field from the node. The
	// forced 0 is also the value the further nodes are compared with below.
	if (param.VertexProgramBypassed)
		param.VertexLightAttenuation = 0;
	CExportVyx::getScriptAppDataVPWT(first, param.VertexProgramWindTree);
	for (uint32 g = 0; g < VYX3D_APPDATA_LIGHT_GROUP_COUNT; ++g)
	{
		param.LMCAmbient[g].Colour =
		    CExportVyx::getScriptAppData(first, VYX3D_APPDATA_EXPORT_LMC_AMBIENT + g, CRGBA(0, 0, 0, 255));
		param.LMCDiffuse[g].Colour =
		    CExportVyx::getScriptAppData(first, VYX3D_APPDATA_EXPORT_LMC_DIFFUSE + g, CRGBA(255, 255, 255, 255));
		param.LMCAmbient[g].Different = param.LMCDiffuse[g].Different = false;
	}

	// The marker is also a valid colour, so Different, not the colour, says that the nodes
	// disagree.
	const CRGBA marker(255, 0, 128, 255);
	for (size_t k = 1; k < nodes.size(); ++k)
	{
		INode& node = *nodes[k];
		// A mixed field stays mixed without a flag: a further node's value either differs from the
		// mixed value, which sets it again, or equals it, which changes nothing. The texts below
		// work the same way.
		for (const CIntProperty& p : IntProperties)
			if (CExportVyx::getScriptAppData(node, p.Key, p.FurtherDefault) != param.*p.Field)
				param.*p.Field = p.Mixed;
		for (const CTextProperty& p : TextProperties)
			if (textOf(node, p) != p.Field(param))
				p.Field(param) = (p.Flags & MixedIsEmpty) ? std::string() : std::string(DIFFERENT_VALUE_STRING);
		// The list needs a flag because an empty LodNames is a valid value. After the first
		// mismatch the comparison stops, else a later node without names would match the cleared
		// list.
		if (param.LodListValid && CExportVyx::getLodNames(node) != param.LodNames)
		{
			param.LodNames.clear();
			param.LodListValid = false;
		}
		const int a = CExportVyx::getScriptAppData(node, VYX3D_APPDATA_ACCEL, VYX3D_APPDATA_ACCEL_DEFAULT);
		if ((a & 3) != param.AcceleratorType)
			param.AcceleratorType = -1;
		for (const CAccelFlag& f : AccelFlags)
			if (accelFlag(a, f) != param.*f.Field)
				param.*f.Field = 2;
		if (CExportVyx::getScriptAppData(node, VYX3D_APPDATA_INTERFACE_THRESHOLD, 0.1f) != param.InterfaceThreshold)
			param.InterfaceThreshold = -1.f;
		if (CExportVyx::getScriptAppData(node, VYX3D_APPDATA_REMANENCE_SLICE_NUMBER, 64) != param.RemanenceSliceNumber)
			param.RemanenceSliceNumber = -1;
		if (CExportVyx::getScriptAppData(node, VYX3D_APPDATA_REMANENCE_SAMPLING_PERIOD, 0.01f) !=
		    param.RemanenceSamplingPeriod)
			param.RemanenceSamplingPeriod = -1.f;
		if (CExportVyx::getScriptAppData(node, VYX3D_APPDATA_REMANENCE_ROLLUP_RATIO, 1.f) != param.RemanenceRollupRatio)
			param.RemanenceRollupRatio = -1.f;
		for (uint32 g = 0; g < VYX3D_APPDATA_LIGHT_GROUP_COUNT; ++g)
		{
			CLmcColourEntry& a0 = param.LMCAmbient[g];
			// Different is tested first, so after one mismatch no node is compared with the marker
			// colour.
			if (!a0.Different && CExportVyx::getScriptAppData(node, VYX3D_APPDATA_EXPORT_LMC_AMBIENT + g,
			                                                  CRGBA(0, 0, 0, 255)) != a0.Colour)
			{
				a0.Different = true;
				a0.Colour = marker;
			}
			CLmcColourEntry& d0 = param.LMCDiffuse[g];
			if (!d0.Different && CExportVyx::getScriptAppData(node, VYX3D_APPDATA_EXPORT_LMC_DIFFUSE + g,
			                                                  CRGBA(255, 255, 255, 255)) != d0.Colour)
			{
				d0.Different = true;
				d0.Colour = marker;
			}
		}
	}
	// Several nodes start as mixed here even when their ids agree. The id and the wind-tree data
	// are then written only if the id is set again before writeNodeProperties runs.
	if (nodes.size() > 1)
		param.VertexProgramId = -1;
}

void writeNodeProperties(CNodePropertiesParam& p, const std::vector<INode*>& nodes)
{
	const bool one = nodes.size() == 1;
	for (INode* node : nodes)
	{
		for (const CIntProperty& f : IntProperties)
			if (p.*f.Field != f.Mixed)
				CExportVyx::setScriptAppData(*node, f.Key, p.*f.Field);

		// Starts from the node's own word, so mixed flags and bits outside the table survive. A
		// word of 0x5 with type 2, Clusterize 1 and the other flags mixed becomes 0x6 and then
		// 0x26.
		int accel = CExportVyx::getScriptAppData(*node, VYX3D_APPDATA_ACCEL, VYX3D_APPDATA_ACCEL_DEFAULT);
		if (p.AcceleratorType != -1)
			accel = (accel & ~3) | (p.AcceleratorType & 3);
		for (const CAccelFlag& f : AccelFlags)
			if (p.*f.Field != 2)
			{
				// The reverse of accelFlag: AudibleLikeVisible at 1 clears 0x40, and at 0 sets it.
				const bool set = (p.*f.Field != 0) != f.Inverted;
				accel = set ? accel | f.Bit : accel & ~f.Bit;
			}
		CExportVyx::setScriptAppData(*node, VYX3D_APPDATA_ACCEL, accel);

		for (const CTextProperty& f : TextProperties)
		{
			const std::string& text = f.Field(p);
			if (text == DIFFERENT_VALUE_STRING && !(one && (f.Flags & OneNodeAlways)))
				continue;
			if (text.empty() && (f.Flags & SkipEmpty))
				continue;
			// The typed text becomes a number here, and a negative distance such as -3 is stored
			// as 0.
			if (f.Key == VYX3D_APPDATA_BONE_LOD_DISTANCE)
				CExportVyx::setScriptAppData(*node, f.Key, std::max(0.f, toFloatEnglish(text)));
			else
				CExportVyx::setScriptAppData(*node, f.Key, text);
		}

		// -1 is exact in a float, so these comparisons are reliable. A -1 typed by the user counts
		// as mixed too and is not written.
		if (p.InterfaceThreshold != -1.f)
			CExportVyx::setScriptAppData(*node, VYX3D_APPDATA_INTERFACE_THRESHOLD, p.InterfaceThreshold);
		if (p.RemanenceSamplingPeriod != -1.f)
			CExportVyx::setScriptAppData(*node, VYX3D_APPDATA_REMANENCE_SAMPLING_PERIOD, p.RemanenceSamplingPeriod);
		if (p.RemanenceRollupRatio != -1.f)
			CExportVyx::setScriptAppData(*node, VYX3D_APPDATA_REMANENCE_ROLLUP_RATIO, p.RemanenceRollupRatio);
		if (p.RemanenceSliceNumber != -1)
			CExportVyx::setScriptAppData(*node, VYX3D_APPDATA_REMANENCE_SLICE_NUMBER, p.RemanenceSliceNumber);

		if (p.LodListValid)
		{
			// Names beyond the maximum are dropped. When a list shrinks from three names to one,
			// the keys of the other two are not touched here; the stored count of 1 is what leaves
			// them out.
			const size_t count = std::min<size_t>(p.LodNames.size(), VYX3D_APPDATA_LOD_NAME_COUNT_MAX);
			CExportVyx::setScriptAppData(*node, VYX3D_APPDATA_LOD_NAME_COUNT, int(count));
			for (size_t i = 0; i < count; ++i)
				CExportVyx::setScriptAppData(*node, VYX3D_APPDATA_LOD_NAME + uint32_t(i), p.LodNames[i]);
		}

		if (p.VertexProgramId != -1)
		{
			CExportVyx::setScriptAppData(*node, VYX3D_APPDATA_VERTEX_PROGRAM_ID, p.VertexProgramId);
			// The wind-tree data goes with id 1; under another id the node's wind-tree data is
			// left alone.
			if (p.VertexProgramId == 1)
				CExportVyx::setScriptAppDataVPWT(*node, p.VertexProgramWindTree);
		}

		for (uint32 g = 0; g < VYX3D_APPDATA_LIGHT_GROUP_COUNT; ++g)
		{
			if (!p.LMCAmbient[g].Different)
			{
				CRGBA c = p.LMCAmbient[g].Colour;
				// Alpha is forced to opaque on a copy, so the record's own colour doesn't change.
				c.A = 255;
				CExportVyx::setScriptAppData(*node, VYX3D_APPDATA_EXPORT_LMC_AMBIENT + g, c);
			}
			if (!p.LMCDiffuse[g].Different)
			{
				CRGBA c = p.LMCDiffuse[g].Colour;
				c.A = 255;
				CExportVyx::setScriptAppData(*node, VYX3D_APPDATA_EXPORT_LMC_DIFFUSE + g, c);
			}
		}
	}
}
