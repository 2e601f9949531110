// The skeleton and animation commands: a skeleton shape written directly, an animation through
// a checked temporary file that replaces the destination in one rename.
#include <cmath>
#include <memory>
#include <set>
#include <vector>
#include <unistd.h>

#include "vyx/3d/animation.h"
#include "vyx/3d/shape.h"
#include "vyx/3d/skeleton_shape.h"
#include "vyx/3d/track_keyframer.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "host/skin_binding.h"
#include "vyx_3dsmax_shared.h"
#include "vyx_export.h"

using namespace VXMISC;

void CVyxExport::addSceneBindPoses(INode& root, TimeValue time, TBoneBindPoseMap& bindPoses)
{
	INode* top = CExportVyx::getTopAncestor(root);
	if (!top)
		return;
	// The skins may lie anywhere in the scene that holds the hierarchy.
	std::vector<INode*> nodes;
	_ExportVyx->getObjectNodes(nodes, time, top->GetParentNode() ? top->GetParentNode() : top);
	for (INode* node : nodes)
	{
		if (!CExportVyx::hasSkinModifier(*node) || CExportVyx::getSkeletonRootBone(*node) != top)
			continue;
		Modifier* modifier = CExportVyx::getModifier(*node, SKIN_CLASSID);
		if (!modifier)
			modifier = CExportVyx::getModifier(*node, PHYSIQUE_CLASS_ID);
		Matrix3 bound;
		if (!modifier || !GetSkinnedNodeInitTM(*modifier, *node, bound))
			continue;
		CMatrix moved;
		CExportVyx::convertMatrix(moved, Inverse(bound) * node->GetObjectTM(time));
		TBoneBindPoseMap poses;
		_ExportVyx->addSkeletonBindPos(*node, poses);
		for (const auto& [bone, pose] : poses)
		{
			CMatrix there;
			there.setMulMatrix(moved, pose);
			bindPoses.emplace(bone, there); // the first pose found for a bone stays
		}
	}
}

bool CVyxExport::exportSkeleton(const char* path, INode& root, TimeValue time)
{
	auto skeleton = std::make_unique<VX3D::CSkeletonShape>();
	TInodePtrInt boneMap;
	// Bound as its skins were, whatever the bones' pose at the time: the shapes are skinned so.
	TBoneBindPoseMap bindPoses;
	addSceneBindPoses(root, time, bindPoses);
	_ExportVyx->makeSkeletonShape(*skeleton, root, &bindPoses, boneMap, time);
	// The stream's own temporary file: a failure keeps the old destination.
	COFile output;
	if (!openExportFile(output, path))
		return false;
	try
	{
		VX3D::CShapeStream stream(skeleton.get());
		stream.serial(output);
		output.close();
		return true;
	}
	catch (const Exception& e)
	{
		vxwarning("%s", e.what());
		warnWriteFailure(std::current_exception());
		return false;
	}
}

namespace
{
// The first track of the animation with a key that is not finite, told as "Arm.pos has a key that
// is not finite" (its values between keys are not either); empty when there is none.
std::string nonFiniteKey(const VX3D::CAnimation& animation)
{
	std::set<std::string> names;
	animation.getTrackNames(names);
	for (const std::string& name : names)
	{
		VX3D::ITrack* track = animation.getTrack(animation.getIdTrackByName(name));
		std::vector<float> times;
		if (auto* keys = dynamic_cast<VX3D::UTrackKeyframer*>(track))
			keys->getKeysInRange(track->getBeginTime(), track->getEndTime(), times);
		else
			times.push_back(track->getBeginTime());
		for (const float t : times)
		{
			float f = 0.f;
			CVector v;
			CQuat q;
			const bool finite =
			    (!track->interpolate(t, f) || std::isfinite(f)) &&
			    (!track->interpolate(t, v) || (std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z))) &&
			    (!track->interpolate(t, q) ||
			     (std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w)));
			if (!finite)
				return name + " has a key that is not finite";
		}
	}
	return std::string();
}
} // namespace

bool CVyxExport::exportAnim(const char* path, const std::vector<INode*>& nodes, TimeValue time, bool scene)
{
	(void)time; // the tracks hold every key, whatever the current time
	std::string tempName;
	if (!makeTempFile(tempName))
		return false;
	const CExportTempFileEnd tempEnd{tempName};
	bool success = false, trackless = false;
	try
	{
		auto animation = std::make_unique<VX3D::CAnimation>();
		INode* sceneRoot = _Ip ? _Ip->GetRootNode() : nullptr;
		for (INode* node : nodes)
		{
			std::string prefix;
			if (scene || CExportVyx::getScriptAppData(*node, VYX3D_APPDATA_EXPORT_ANIMATION_PREFIXE_NAME, 0) != 0)
			{
				prefix = CExportVyx::getScriptAppData(*node, VYX3D_APPDATA_INSTANCE_NAME, std::string());
				if (prefix.empty())
					prefix = CExportVyx::getName(*node);
				prefix += ".";
			}
			const bool root = node->GetParentNode() == sceneRoot;
			_ExportVyx->addAnimation(*animation, *node, prefix.c_str(), root);
		}
		if (nodes.empty())
		{
			CFile::deleteFile(tempName);
			return false;
		}
		// Nor would a key that is not finite pose anything.
		if (const std::string why = nonFiniteKey(*animation); !why.empty())
		{
			vxwarning("the animation is not exported: %s", why.c_str());
			CFile::deleteFile(tempName);
			return false;
		}
		trackless = animation->getNumTrack() == 0;
		COFile output;
		if (!output.open(tempName, false, false, false))
		{
			if (_ErrorInDialog)
				MessageBoxA(nullptr, "Can't open the file for writing.", "Vyx export", MB_OK | MB_ICONEXCLAMATION);
			else
				vxwarning("ERROR : Can't open the file (%s) for writing", tempName.c_str());
			::unlink(tempName.c_str());
			if (_TerminateOnError)
				terminateHostProcess();
			return false;
		}
		try
		{
			vxdebug("Serialize the animation");
			animation->serial(output);
			output.close();
			success = verifyExportedFile(tempName, "anim",
			                             [](IStream& input)
			                             {
				                             VX3D::CAnimation back;
				                             back.serial(input);
				                             vxdebug("Anim serialized");
			                             });
		}
		catch (const Exception& e)
		{
			CFile::deleteFile(tempName);
			warnWriteFailure(std::current_exception());
			if (_ErrorInDialog)
				MessageBoxA(nullptr, e.what(), "Vyx export", MB_OK | MB_ICONEXCLAMATION);
			else
				vxwarning("ERROR : %s", e.what());
			success = false;
		}
	}
	catch (...)
	{
		vxwarning("Fatal exception at CVyxExport::exportAnim.");
		success = false;
	}
	if (!success)
	{
		::unlink(tempName.c_str()); // what is left of it
		return false;
	}
	if (!replaceCheckedFile(path, tempName))
		return false;
	if (trackless)
	{
		// Written all the same (a valid empty animation); the user is told why it is empty.
		std::string names;
		for (INode* node : nodes)
			names += (names.empty() ? "" : ", ") + ScriptNodeName(node->GetName());
		vxwarnuser("the animation holds no track: " +
		           (nodes.size() == 1 ? names + " has no keys" : "none of " + names + " has keys") +
		           " (vertex animation is not exported)");
	}
	return true;
}
