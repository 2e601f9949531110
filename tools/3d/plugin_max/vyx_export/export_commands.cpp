// The export commands: each builds one engine object and writes it to one file. Shapes go
// through a checked temporary file that replaces the destination in one rename.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "vyx/3d/shape.h"
#include "vyx/3d/skeleton_shape.h"
#include "vyx/3d/skeleton_weight.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/path.h"
#include "vyx/misc/time_vx.h"
#include "finite_geometry.h"
#include "host/scene_file.h"
#include "vyx_export.h"
#include "win/temporary_files.h"

using namespace VXMISC;

// Builds a shape or a set of skeleton weights from scene nodes and writes it out. The shape path
// makes a temporary file, turns down nodes it cannot export, builds and serialises the shape,
// reads it back from disk, and only then moves it over the destination, so a failure before the
// move leaves the old file alone. The weight path has no read-back and writes to the stream that
// openExportFile opens. The _TerminateOnError flag, shared by the member functions, makes several
// of these failures end the host process instead of just returning false.
bool makeExportTempFile(std::string& name)
{
	return VXWIN::createTemporaryFile(CPath::tempDirectory() + "_vyx_export_mesh_", name);
}

bool CVyxExport::makeTempFile(std::string& name)
{
	if (makeExportTempFile(name))
		return true;
	// Saved first: the calls that build the message could overwrite errno.
	const int err = errno;
	// Outside batch mode the host stays: its unsaved scene would be lost.
	const std::string why = "GetTempFileName failed: cannot make a file in the temporary folder '" +
	                        CPath::tempDirectory() + "': " + std::strerror(err);
	vxwarning("%s", why.c_str());
	mxs_thread_local(current_stdout)->printf("%s\n", why.c_str());
	if (_TerminateOnError)
		terminateHostProcess();
	return false;
}

// Runs on every way out of the owning scope. After a successful rename the name no longer exists,
// so the unlink finds nothing and only the record of the name is dropped.
CExportTempFileEnd::~CExportTempFileEnd()
{
	::unlink(Name.c_str());
	VXWIN::forgetTemporaryFile(Name);
}

// The caller's read function does the format-specific parsing, and its only way to report a bad
// file is to throw. Any exception deletes the temporary file and gives false.
bool CVyxExport::verifyExportedFile(const std::string& tempName, const char* kind,
                                    const std::function<void(VXMISC::IStream&)>& read)
{
	vxdebug("Verify exported %s file", kind);
	try
	{
		CIFile input;
		if (!input.open(tempName))
		{
			vxwarning("Failed to open file: %s", tempName.c_str());
			if (_TerminateOnError)
				terminateHostProcess();
			return false;
		}
		vxdebug("File opened, size: %u", input.getStreamSize());
		read(input);
		input.close();
		vxdebug("File closed");
		return true;
	}
	catch (...)
	{
		vxwarning("Failed to verify shape. Must crash now.");
		CFile::deleteFile(tempName);
		if (_TerminateOnError)
			terminateHostProcess();
		return false;
	}
}

// False means that the node has no skin modifier or no root bone; exportMesh then passes no bone
// map to buildShape. The skeleton built here is thrown away: it is made only for the node-to-index
// map that makeSkeletonShape fills on the way.
bool CVyxExport::makeBoneIndexMap(INode& node, TimeValue time, TInodePtrInt& map)
{
	if (!CExportVyx::hasSkinModifier(node))
		return false;
	INode* root = CExportVyx::getSkeletonRootBone(node);
	if (!root)
		return false;
	TBoneBindPoseMap bindPoses;
	_ExportVyx->addSkeletonBindPos(node, bindPoses);
	VX3D::CSkeletonShape skeleton;
	_ExportVyx->makeSkeletonShape(skeleton, *root, &bindPoses, map, time);
	return true;
}

namespace
{

// The checked file's bytes reach the disk before it takes the destination's name.
bool syncWritten(const std::string& path)
{
	const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	const bool synced = CFile::syncFile(fd, path);
	::close(fd);
	return synced;
}

// The checked file goes whatever happens: a failed move leaves nothing in the temporary folder.
bool moveCheckedFile(const std::string& destination, const std::string& checked)
{
	int err = 0;
	// EIO stands in when the failed sync left no errno, so that err is never 0 after a failure
	// here.
	if (!syncWritten(checked))
		err = errno ? errno : EIO;
	else if (CFile::replaceFile(checked, destination))
		return true;
	else
		err = errno;
	// A rename cannot cross file systems, which happens when the temporary folder is on another
	// mount than the destination. Other errors go straight to the warning.
	if (err == EXDEV)
	{
		// Another file system: a copy beside the destination, then the one rename.
		std::string beside;
		// Made next to the destination so that the second rename stays within one file system;
		// copying straight onto the destination could leave it half written.
		const int fd = CFile::createTemporaryOutputFile(destination, beside);
		err = fd >= 0 ? 0 : errno;
		if (fd >= 0)
		{
			::close(fd);
			// Paired with the forgetTemporaryFile call in the destructor of besideEnd, which also
			// removes the copy if a step below fails.
			VXWIN::recordTemporaryFile(beside);
			const CExportTempFileEnd besideEnd{beside};
			if (CFile::copyFile(beside, checked) && CFile::replaceFile(beside, destination))
			{
				::unlink(checked.c_str());
				return true;
			}
			err = errno;
		}
	}
	warnCannotWrite(destination, UnwritableFileCause(destination, err ? err : EIO));
	::unlink(checked.c_str());
	return false;
}

} // namespace

bool replaceWithCheckedFile(const std::string& destination, const std::string& checked)
{
	// Checked before anything is moved. The checked file is dropped here because moveCheckedFile,
	// which otherwise disposes of it, is not reached.
	if (refuseSceneSource(destination))
	{
		::unlink(checked.c_str());
		return false;
	}
	if (!moveCheckedFile(destination, checked))
		return false;
	vxinfo("MOVE %s -> %s", checked.c_str(), destination.c_str());
	return true;
}

bool CVyxExport::exportShapeOfNode(const char* path, INode& node, TimeValue time)
{
	_ExportVyx->placeDriveLightmapsIn(CFile::getPath(path));
	_ExportVyx->deleteLM(node);
	if (!exportMesh(path, node, time))
		return false;
	// Only a warning, given once the file is in place: it does not change the result.
	warnOfLostSkew(node, time, ScriptNodeName(node.GetName()), "the shape");
	return true;
}

bool CVyxExport::exportMesh(const char* path, INode& node, TimeValue time)
{
	std::string tempName;
	if (!makeTempFile(tempName))
		return false;
	// Declared right after the file exists, so that each return below, and an exception too,
	// removes it.
	const CExportTempFileEnd tempEnd{tempName};
	bool success = false;
	try
	{
		if (!node.EvalWorldState(time).obj)
		{
			vxwarning("%s has no object to export", ScriptNodeRef(node.GetName()).c_str());
			CFile::deleteFile(tempName);
			return false;
		}
		if (!finiteNodeGeometry(node, time))
		{
			CFile::deleteFile(tempName);
			return false;
		}
		// Nor MRM settings that the builder cannot take.
		if (const std::string why = _ExportVyx->shapeSettingsFault(node, true, time); !why.empty())
		{
			vxwarning("%s is not exported: %s", ScriptNodeRef(node.GetName()).c_str(), why.c_str());
			CFile::deleteFile(tempName);
			return false;
		}
		TInodePtrInt boneMap;
		const bool skinned = makeBoneIndexMap(node, time, boneMap);
		const sint64 begin = CTime::getLocalTime();
		vxinfo("Beg buildShape %s \n", node.GetName());
		// The failure flag lives in the exporter, which outlasts this call: left set by an earlier
		// node, it would make the tests below refuse this one.
		_ExportVyx->clearLightmapFailure();
		// Lighting options that can make no lightmap are refused, whatever the node has to light.
		VX3D::IShape* shape =
		    _ExportVyx->getOptions().ExportLighting && !_ExportVyx->lightingOptionsHold(CExportVyx::getName(node))
		        ? nullptr
		        : _ExportVyx->buildShape(node, time, skinned ? &boneMap : nullptr, true);
		vxinfo("End buildShape in %d ms \n", int(CTime::getLocalTime() - begin));
		// A null shape together with a lightmap failure is left to the next branch, which names
		// the lightmap as the cause.
		if (!shape && !_ExportVyx->lightmapFailed())
		{
			// The water export has said why it refused the node.
			if (!_ExportVyx->hasWaterMaterial(node, time))
				vxwarning("%s gives no shape: it is no mesh", ScriptNodeRef(node.GetName()).c_str());
			CFile::deleteFile(tempName);
			return false;
		}
		// buildShape may return a shape even though its lightmap failed, so the shape is deleted
		// here; deleting null is harmless.
		if (_ExportVyx->lightmapFailed())
		{
			// The shape would name a lightmap that is not there, or none at all.
			vxwarning("%s is not exported: its lightmap is not made", ScriptNodeRef(node.GetName()).c_str());
			delete shape;
			CFile::deleteFile(tempName);
			return false;
		}
		bool serialFailed = false;
		{
			// The inner scope ends the output stream's life before the file is opened again for
			// the read-back.
			COFile output;
			if (!output.open(tempName, false, false, false))
			{
				vxwarning("Failed to create file %s", tempName.c_str());
				if (_TerminateOnError)
					terminateHostProcess();
			}
			else
			{
				try
				{
					VX3D::CShapeStream stream(shape);
					stream.serial(output);
					output.close();
					// Set only after close has returned, so an exception from either the
					// serialisation or the close leaves it false.
					success = true;
				}
				catch (...)
				{
					vxwarning("Shape serialization failed!");
					warnWriteFailure(std::current_exception());
					serialFailed = true;
				}
			}
		}
		if (serialFailed)
		{
			CFile::deleteFile(tempName);
			if (_TerminateOnError)
				terminateHostProcess();
		}
		vxdebug("Delete the pointer");
		delete shape;

		// A file not written whole is not read back: the write's failure is the reason.
		VX3D::IShape* back = nullptr;
		// The && skips the read-back when the write failed. The lambda sets back only after serial
		// returns, so a read that throws leaves it null.
		const bool checked = success && verifyExportedFile(tempName, "shape",
		                                                   [&back](VXMISC::IStream& input)
		                                                   {
			                                                   VX3D::CShapeStream stream;
			                                                   stream.serial(input);
			                                                   back = stream.getShapePointer();
			                                                   vxdebug("Shape serialized");
		                                                   });
		// The shape read back belongs to this function: it served only to prove that the file
		// loads.
		if (back)
		{
			delete back;
			vxdebug("Shape deleted");
		}
		success = success && checked;
	}
	catch (...)
	{
		// Also catches what the geometry checks and buildShape throw, so a caller sees false, not
		// an exception.
		vxwarning("Fatal exception at CVyxExport::exportMesh.");
		success = false;
	}
	if (!success)
	{
		::unlink(tempName.c_str()); // what is left of it
		return false;
	}
	return replaceCheckedFile(path, tempName);
}

// Adds the batch-mode exit to replaceWithCheckedFile, which as a free function has no access to
// the flag.
bool CVyxExport::replaceCheckedFile(const char* path, const std::string& tempName)
{
	if (replaceWithCheckedFile(path, tempName))
		return true;
	if (_TerminateOnError)
		terminateHostProcess();
	return false;
}

bool CVyxExport::exportSWT(const char* path, const std::vector<INode*>& nodes)
{
	std::vector<VX3D::CSkeletonWeight::CNode> elements;
	for (INode* node : nodes)
	{
		// The default of 0 means that a node without this app data is skipped, just like one where
		// it is set to 0.
		if (CExportVyx::getScriptAppData(*node, VYX3D_APPDATA_SKELETON_WEIGHT, 0) == 0)
			continue;
		const float weight = CExportVyx::getScriptAppData(*node, VYX3D_APPDATA_SKELETON_WEIGHT_VALUE, 0.f);
		// One weight per node is spread over three named tracks: a node "Arm" of weight 0.5 gives
		// Arm.rotquat, Arm.pos and Arm.scale, each at 0.5.
		for (const char* value : {"rotquat", "pos", "scale"})
		{
			VX3D::CSkeletonWeight::CNode element;
			element.Name = std::string(node->GetName()) + "." + value;
			element.Weight = weight;
			elements.push_back(element);
		}
	}
	// Tested before the output is opened, so a selection without weights does not touch an
	// existing file.
	if (elements.empty())
	{
		vxwarning("No node found with a SWT Modifier");
		return false;
	}
	VX3D::CSkeletonWeight weights;
	weights.build(elements);
	COFile output;
	if (!openExportFile(output, path))
		return false;
	try
	{
		weights.serial(output);
		// Kept inside the try because closing can fail too: true is returned only once it has
		// succeeded.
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
