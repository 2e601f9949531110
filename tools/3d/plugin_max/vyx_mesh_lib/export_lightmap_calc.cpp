// The lightmap calculation of one node: lights and layers, faces cut into planes, lumels lit with
// shadows and oversampling, the planes packed into one lightmap, its textures written and bound.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>

#include "export_lightmap_calc.h"
#include "export_lightmap_file.h"
#include "export_lightmap_light.h"
#include "export_lightmap_lumel.h"
#include "export_lightmap_workers.h"
#include "export_lightmap_world.h"
#include "export_vyx.h"
#include "vyx/3d/material.h"
#include "vyx/3d/texture_file.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/number_text.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/time_vx.h"
#include "vyx_3dsmax_shared.h"

using namespace VXMISC;
using namespace VX3D;

uint32 transformMeshBuildToWorld(CMesh::CMeshBuild& mesh, const CMeshBase::CMeshBaseBuild& base, const CVector& offset)
{
	CMatrix m = getMeshWorldMatrix(mesh, base);
	m.setPos(m.getPos() + offset);
	CMatrix normals = m.inverted();
	normals.transpose();
	for (CVector& v : mesh.Vertices)
		v = m.mulPoint(v);
	for (CMesh::CFace& face : mesh.Faces)
		for (CMesh::CCorner& corner : face.Corner)
			corner.Normal = normals.mulVector(corner.Normal);
	return uint32(mesh.Faces.size());
}

CMeshBase::CMeshBaseBuild getWorldPlacement(INode& node, TimeValue time)
{
	CMeshBase::CMeshBaseBuild placement;
	CExportVyx::decompMatrix(placement.DefaultScale, placement.DefaultRotQuat, placement.DefaultPos,
	                         node.GetNodeTM(time));
	return placement;
}

void scalePlaneForOversampling(SLightmapPlane& plane, double factor, bool rasterize, CLumelWorkers* workers)
{
	plane.scale(factor, workers);
	if (!plane.Faces.empty())
		scaleFacesUV2(plane.Faces.begin(), uint32(plane.Faces.size()), factor);
	if (rasterize)
	{
		std::fill(plane.Mask.begin(), plane.Mask.end(), uint8(0));
		for (const CMesh::CFace* face : plane.Faces)
			if (face)
				plane.rasterizeFace(*face);
	}
}

void sortPlanesByArea(std::vector<SLightmapPlane*>& planes)
{
	// The exchange sort's order (plane i swapped with each later one of a larger area), which
	// equal areas leave as it leaves them: each pass only swaps along the later planes that are
	// larger than the one in place, found in a tree of the areas' maxima rather than one by one.
	const size_t n = planes.size();
	if (n < 2)
		return;
	auto area = [](const SLightmapPlane* p) { return uint64(p->Width) * p->Height; };
	size_t leaves = 1;
	while (leaves < n)
		leaves *= 2;
	std::vector<uint64> largest(2 * leaves, 0);
	auto set = [&](size_t i)
	{
		size_t at = leaves + i;
		largest[at] = area(planes[i]);
		for (at /= 2; at > 0; at /= 2)
			largest[at] = std::max(largest[2 * at], largest[2 * at + 1]);
	};
	for (size_t i = 0; i < n; ++i)
		largest[leaves + i] = area(planes[i]);
	for (size_t at = leaves - 1; at > 0; --at)
		largest[at] = std::max(largest[2 * at], largest[2 * at + 1]);
	// The first plane from index from on whose area is above a, else n.
	auto firstAbove = [&](size_t from, uint64 a) -> size_t
	{
		if (from >= n)
			return n;
		size_t at = leaves + from;
		if (largest[at] > a)
			return from;
		// Up until a right sibling holds a larger area, then down to its first such leaf.
		for (;;)
		{
			if (at == 1)
				return n;
			if (at % 2 == 0 && largest[at + 1] > a)
			{
				at = at + 1;
				break;
			}
			at /= 2;
		}
		while (at < leaves)
			at = largest[2 * at] > a ? 2 * at : 2 * at + 1;
		return at - leaves;
	};
	for (size_t i = 0; i + 1 < n; ++i)
		for (size_t j = firstAbove(i + 1, area(planes[i])); j < n; j = firstAbove(j + 1, area(planes[i])))
		{
			std::swap(planes[i], planes[j]);
			set(i);
			set(j);
		}
}

bool placePlane(SLightmapPlane& big, SLightmapPlane& plane, CLumelWorkers* workers)
{
	while (!plane.findPlace(big, workers))
	{
		if (big.Width >= LightmapMaxSize && big.Height >= LightmapMaxSize)
			return false;
		if (big.Width < big.Height)
			big.resize(big.Width * 2, big.Height);
		else
			big.resize(big.Width, big.Height * 2);
	}
	plane.putIn(big, true);
	return true;
}

void registerLightmapLight(CMeshBase::CMeshBaseBuild& base, const std::string& animationName, uint32 lightGroup,
                           uint32 material, uint32 stage)
{
	CMeshBase::CLightmapStage pair;
	pair.MaterialId = uint8(material);
	pair.StageId = uint8(stage);
	for (CMeshBase::CLightmapInfo& info : base.LightInfos)
		if (info.LightGroup == lightGroup && info.AnimatedLight == animationName)
		{
			info.Stages.push_back(pair);
			return;
		}
	CMeshBase::CLightmapInfo info;
	info.LightGroup = lightGroup;
	info.AnimatedLight = animationName;
	info.Stages.push_back(pair);
	base.LightInfos.push_back(info);
}

namespace
{

void setProgressLine(sint32 line, const std::string& text, bool update = true)
{
	if (!theLightmapOptions.Progress)
		return;
	theLightmapOptions.Progress->setLine(line, text);
	if (update)
		theLightmapOptions.Progress->update();
}

CRGBAF toFloatColor(CRGBA c)
{
	return CRGBAF(float(c.R) / 255.f, float(c.G) / 255.f, float(c.B) / 255.f, float(c.A) / 255.f);
}

// Lights one smoothing group's planes for every light group, with oversampling at shadow borders.
void lightGroupPlanes(const CMesh::CMeshBuild& mesh, const CMeshBase::CMeshBaseBuild& base,
                      const std::vector<SLightmapPlane*>& planes, const std::vector<CVector>& vertices,
                      const CMatrix& normalMatrix, const TLightGroups& groups, const std::vector<SExportLight>& lights,
                      CRayTraceWorld& world)
{
	const uint32 n = uint32(std::max(theLightmapOptions.OverSampling, sint32(1)));
	for (size_t g = 0; g < groups.size(); ++g)
	{
		std::vector<std::unique_ptr<SLightmapPlane>> owners;
		std::vector<SLightmapPlane*> working;
		for (const SLightmapPlane* plane : planes)
		{
			owners.push_back(std::make_unique<SLightmapPlane>());
			owners.back()->copyGeometry(*plane);
			working.push_back(owners.back().get());
		}
		auto lightAll = [&]
		{
			for (SLightmapPlane* w : working)
				lightPlaneFaces(mesh, base, *w, vertices, normalMatrix, groups[g], lights, 0, world);
			lightPlaneBorders(mesh, base, working, uint32(working.size()), vertices, normalMatrix, groups[g], lights, 0,
			                  world);
		};
		lightAll();
		if (n >= 2)
		{
			for (SLightmapPlane* w : working)
			{
				w->markShadowBorders();
				scalePlaneForOversampling(*w, double(n), true);
				w->restrictMaskToMarks();
			}
			lightAll();
			for (SLightmapPlane* w : working)
				scalePlaneForOversampling(*w, 1.0 / double(n), false);
		}
		for (size_t p = 0; p < planes.size(); ++p)
			working[p]->copyLayerTo(*planes[p], uint8(g));
	}
}

// What lightGroupPlanes does to one smoothing group's planes, each step on the workers' threads:
// the group's light groups one after the other (its planes share its faces, which oversampling
// scales), so that the group waits for no other group's step. The first light group's first pass
// may be walked ahead, before the shadow world is built: that walk reads no light.
class CGroupLighting
{
public:
	CGroupLighting(const CMeshBase::CMeshBaseBuild& base, std::vector<SLightmapPlane*> planes,
	               const std::vector<CVector>& vertices, const CMatrix& normalMatrix, const TLightGroups& groups,
	               CLumelWorkers& workers)
	    : _Base(base), _Planes(std::move(planes)), _Vertices(vertices), _NormalMatrix(normalMatrix), _Groups(groups),
	      _Workers(workers), _N(uint32(std::max(theLightmapOptions.OverSampling, sint32(1))))
	{
		// With oversampling the faces' lightmap coordinates are scaled on the threads as soon as a
		// set's lighting reads them no more, block after block, while its lumels are still lit.
		for (SLightmapPlane* plane : _Planes)
			for (size_t first = 0; _N >= 2 && first < plane->Faces.size(); first += FaceBlock)
				_FaceBlocks.emplace_back(plane, uint32(first));
	}

	// The first light group's first pass walked (its faces' setups, lumels and borders).
	void walk()
	{
		if (_Groups.empty())
			return;
		beginSet(0);
		_Walked = std::make_unique<CPlaneSetPass>(_Base, _Set, _Vertices, _NormalMatrix, 0, _Workers);
		_Walked->walk(true);
	}

	void light(const std::vector<SExportLight>& lights, CRayTraceWorld& world)
	{
		for (size_t g = 0; g < _Groups.size(); ++g)
		{
			if (!_Walked)
				beginSet(g);
			if (_Walked)
				std::exchange(_Walked, nullptr)->light(lights, world);
			else
				lightPlaneSet(_Base, _Set, _Vertices, _NormalMatrix, lights, 0, world, _Workers);
			if (_N >= 2)
			{
				scaleUp();
				_Set.FacesRead = scaleFaces(1.0 / double(_N));
				lightPlaneSet(_Base, _Set, _Vertices, _NormalMatrix, lights, 0, world, _Workers);
				_Set.PrepareBand = nullptr;
				for (SLightmapPlane* w : _Set.Planes)
					w->scale(1.0 / double(_N), &_Workers);
				facesScaledWait();
			}
			for (size_t p = 0; p < _Planes.size(); ++p)
				_Set.Planes[p]->copyLayerTo(*_Planes[p], uint8(g));
		}
	}

private:
	static constexpr uint32 FaceBlock = 64;

	// The set of light group g: copies of the planes' geometry.
	void beginSet(size_t g)
	{
		_Owners.clear();
		_Set = SLumelPlaneSet();
		_Set.Group = &_Groups[g];
		for (const SLightmapPlane* plane : _Planes)
		{
			_Owners.push_back(std::make_unique<SLightmapPlane>());
			_Owners.back()->copyGeometry(*plane);
			_Set.Planes.push_back(_Owners.back().get());
		}
		if (_N >= 2)
			_Set.FacesRead = scaleFaces(double(_N));
	}

	std::function<void()> scaleFaces(double factor)
	{
		return [this, factor]
		{
			_FacesScaled.emplace(_Workers.start(
			    _FaceBlocks.size(),
			    [this, factor](size_t j)
			    {
				    const auto [plane, first] = _FaceBlocks[j];
				    scaleFacesUV2(plane->Faces.begin() + std::ptrdiff_t(first),
				                  uint32(std::min<size_t>(FaceBlock, plane->Faces.size() - first)), factor);
			    },
			    1, CLumelWorkers::Short));
		};
	}

	void facesScaledWait()
	{
		if (_FacesScaled)
			_FacesScaled->wait();
		_FacesScaled.reset();
	}

	// With oversampling, once a set is lit its shadow borders are marked and its planes scaled
	// up; then, as scalePlaneForOversampling rasterising then restrictMaskToMarks, each band of
	// rows is cleared, its faces rasterised and the band kept to the marks as the set's second
	// lighting claims the band's lumels.
	void scaleUp()
	{
		_Banded.clear();
		for (SLightmapPlane* w : _Set.Planes)
		{
			w->markShadowBorders(&_Workers);
			w->scale(double(_N), &_Workers);
		}
		facesScaledWait();
		for (SLightmapPlane* w : _Set.Planes)
			_Banded.push_back(w->facesByBand(LumelBandRows));
		_Set.PrepareBand = [this](size_t p, size_t b)
		{
			SLightmapPlane& w = *_Set.Planes[p];
			const uint32 rowBegin = uint32(b) * LumelBandRows, rowEnd = std::min(w.Height, rowBegin + LumelBandRows);
			const size_t first = size_t(rowBegin) * w.Width, last = size_t(rowEnd) * w.Width;
			std::fill(w.Mask.begin() + std::ptrdiff_t(first), w.Mask.begin() + std::ptrdiff_t(last), uint8(0));
			// Marks only ever set a lumel: a band needs only the faces that reach it.
			for (const CMesh::CFace* face : _Banded[p][b])
				w.rasterizeFace(*face, rowBegin, rowEnd);
			for (size_t i = first; i < last; ++i)
				if (w.ShadowCodes[i] == 0)
					w.Mask[i] = 0;
		};
	}

	const CMeshBase::CMeshBaseBuild& _Base;
	const std::vector<SLightmapPlane*> _Planes;
	const std::vector<CVector>& _Vertices;
	const CMatrix& _NormalMatrix;
	const TLightGroups& _Groups;
	CLumelWorkers& _Workers;
	const uint32 _N;
	std::vector<std::pair<SLightmapPlane*, uint32>> _FaceBlocks;
	std::optional<CLumelWorkers::CTask> _FacesScaled;
	std::vector<std::vector<std::vector<const CMesh::CFace*>>> _Banded;
	// The light group's set being lit, its planes' copies, and its first pass when walked ahead.
	std::vector<std::unique_ptr<SLightmapPlane>> _Owners;
	SLumelPlaneSet _Set;
	std::unique_ptr<CPlaneSetPass> _Walked;
};

// A plane whose every layer is uniform becomes 2 x 2 lumels of the averages. A plane cut at the
// largest side holds a corner of its faces' lumels only, whatever the rest: it stays left out.
void shrinkUniformPlane(SLightmapPlane& plane)
{
	const SLightmapPlane::SFacesBox box = plane.facesBox();
	if (box.Width > sint64(SLightmapPlane::MaxSide) + 1 || box.Height > sint64(SLightmapPlane::MaxSide) + 1)
		return;
	std::vector<CRGBAF> averages;
	for (uint32 l = 0; l < plane.LayerCount; ++l)
	{
		averages.push_back(plane.averageLayerColor(uint8(l)));
		if (!plane.isLayerUniform(uint8(l), averages.back(), 1.f / 256.f))
			return;
	}
	for (CMesh::CFace* face : plane.Faces)
		if (face)
			for (CMesh::CCorner& corner : face->Corner)
			{
				CUVW& uv = corner.TexCoords[1];
				uv.U = float(plane.X + std::clamp((uv.U - plane.X - 0.5) / plane.Width, 0.0, 1.0) + 0.5);
				uv.V = float(plane.Y + std::clamp((uv.V - plane.Y - 0.5) / plane.Height, 0.0, 1.0) + 0.5);
			}
	plane.resize(2, 2);
	for (uint32 l = 0; l < plane.LayerCount; ++l)
		for (uint32 i = 0; i < 4; ++i)
			plane.LumelColors[i + 4 * l] = averages[l];
	std::fill(plane.Mask.begin(), plane.Mask.end(), uint8(1));
}

// Refused rather than lit: no lumel size gives a lightmap of nothing, and the oversampled planes
// grow with the square of the oversampling.
bool lumelSettingsHold(const CExportOptions& options, const std::string& nodeName)
{
	if (!(options.LumelSize > 0.f))
	{
		// As a script prints it: 0 and -1 as such, not a number as nan whatever its sign.
		const std::string size = std::isnan(options.LumelSize) ? "nan" : formatReal("%g", options.LumelSize);
		vxwarning("The lightmap of %s is not computed: the lumel size %s is not above 0", nodeName.c_str(),
		          size.c_str());
		return false;
	}
	if (options.OverSampling > 8)
	{
		vxwarning("The lightmap of %s is not computed: the oversampling %d is more than 8", nodeName.c_str(),
		          int(options.OverSampling));
		return false;
	}
	if (options.OverSampling < 1)
	{
		vxwarning("The lightmap of %s is not computed: the oversampling %d is below 1", nodeName.c_str(),
		          int(options.OverSampling));
		return false;
	}
	return true;
}

// Why the lightmapped faces' coordinates (UV2) give no lightmap: out of range, or of no area, which
// all at 0 mostly means the mesh lacks the map channel the lightmap takes them from.
std::string unmappedText(const TLMFaceList& faces, INode& node, TimeValue time)
{
	bool beyond = false, zero = true;
	for (const CMesh::CFace* face : faces)
		for (const CMesh::CCorner& corner : face->Corner)
		{
			const CUVW& uv = corner.TexCoords[1];
			beyond = beyond || std::fabs(uv.U) > 64.f || std::fabs(uv.V) > 64.f;
			zero = zero && uv.U == 0.f && uv.V == 0.f;
		}
	std::string text =
	    "The lightmap of " + CExportVyx::getName(node) + " is not computed: its faces are not mapped (UV2): ";
	if (beyond)
		return text + "their lightmap coordinates go beyond 64";
	if (!zero)
		return text + "their lightmap coordinates cover no area";
	int channel = 0;
	Mtl* material = CExportVyx::getLightMapMaterial(node);
	if (material)
		CExportVyx::getValueByNameUsingParamBlock2(*material, "iLightMapChannel", TYPE_INT, &channel, time);
	// Without a texture the lightmap's channel fills the texture's set, not the lightmap's.
	if (material && !CExportVyx::getSlotTexture(*material, 1, time))
		return text + "its material has no texture (bEnableSlot_1 with tTexture_1), without which its lightmap " +
		       "gets no coordinates (of map channel " + std::to_string(channel) + " or any other)";
	return text + "the mesh has no texture coordinates in map channel " + std::to_string(channel) +
	       ", which its material's lightmap (iLightMapChannel) takes them from";
}

// Why a node the export lights gets no lightmap from its material, as the end of a "The lightmap of
// <node> is not computed: " line.
std::string unlitMaterialText(INode& node, TimeValue time)
{
	const std::string written = ": the shape is written without lightmap";
	int shaderType = 4;
	if (Mtl* material = CExportVyx::getLightMapMaterial(node))
		CExportVyx::getValueByNameUsingParamBlock2(*material, "iShaderType", TYPE_INT, &shaderType, time);
	else
		return "its material asks for none (a lightmap is the engine's material with bLightMap and iShaderType 4)" +
		       written;
	if (shaderType != 4)
		return "its material has bLightMap but iShaderType " + std::to_string(shaderType) + ", not 4 (lightmap)" +
		       written;
	return "none of its faces has its lightmap material" + written;
}

// Why a lit node's lightmap is black: no light, none that reaches it, or none that lights its faces
// in the lightmap; the planes left out of it may be lit.
std::string blackLightmapText(const std::string& nodeName, size_t sceneLights, size_t reaching, size_t leftOut)
{
	std::string text = "The lightmap of " + nodeName + " is black, no lightmap file is written: ";
	if (sceneLights == 0)
		return text + "the scene has no light";
	if (reaching == 0)
		return text + "none of the scene's " + std::to_string(sceneLights) + " lights reaches it (a light reaches " +
		       "as far as its far attenuation end when useAtten is set, else 10)";
	return text + "the " + std::to_string(reaching) +
	       (reaching == 1 ? " light that reaches it lights" : " lights that reach it light") +
	       (leftOut == 0 ? " none of its faces (they face away, or are shadowed)"
	                     : " none of the faces its lightmap holds (they face away, or are shadowed); the " +
	                           std::to_string(leftOut) +
	                           (leftOut == 1 ? " plane left out of it is" : " planes left out of it are") + " not lit");
}

// Which planes of a node the largest lightmap leaves out, of all its planes, at the export's lumel
// size; for a plane too large for any lightmap, the lumel size from which none is, else that they
// only fail to fit together.
std::string leftOutText(const std::string& nodeName, const std::vector<const SLightmapPlane*>& leftOut, size_t planes,
                        float lumelSize)
{
	SLightmapPlane::SFacesBox largest;
	double extent = 0.0;
	size_t fitAlone = 0; // left out, though no larger than the largest lightmap
	for (const SLightmapPlane* plane : leftOut)
	{
		const SLightmapPlane::SFacesBox box = plane->facesBox();
		if (plane == leftOut.front() || box.Width * box.Height > largest.Width * largest.Height)
			largest = box;
		if (box.Width > sint64(LightmapMaxSize) || box.Height > sint64(LightmapMaxSize))
			extent = std::max(extent, box.Extent);
		else
			++fitAlone;
	}
	const std::string size = std::to_string(largest.Width) + "x" + std::to_string(largest.Height) + " lumels";
	const std::string max = std::to_string(LightmapMaxSize);
	std::string text = "The lightmap of " + nodeName + " does not fit in " + max + "x" + max +
	                   " lumels at a lumel size of " + formatReal("%g", lumelSize) + ": ";
	if (planes == 1)
		text += "its plane of " + size + " is left out";
	else if (leftOut.size() == planes)
		text += "all its " + std::to_string(planes) + " planes are left out, the largest " + size;
	else
		text += std::to_string(leftOut.size()) + " of its " + std::to_string(planes) + " planes " +
		        (leftOut.size() == 1 ? "is" : "are") + " left out, the largest " + size;
	// A side is at most 2 lumels more than the span; rounded up to two digits. Coordinates past
	// what a float holds give no size to tell.
	const double needed = lumelSize * extent / double(LightmapMaxSize - 2);
	if (std::isfinite(needed) && needed > 0.0)
	{
		const double unit = std::pow(10.0, std::floor(std::log10(needed)) - 1);
		text += "; from a lumel size of " + formatReal("%g", std::ceil(needed / unit) * unit) +
		        " no plane is larger than " + max + "x" + max;
	}
	if (fitAlone == leftOut.size() && planes > 1)
		text += "; no plane alone is larger than " + max + "x" + max + ": the planes do not fit together";
	else if (fitAlone > 0)
		text += "; the other " + std::to_string(fitAlone) + " left out " + (fitAlone == 1 ? "fits" : "fit") +
		        " alone, not with the others";
	return text;
}

} // namespace

bool CExportVyx::lightingOptionsHold(const std::string& nodeName)
{
	// An empty path is the current folder.
	const std::string directory = lightmapDirectory(_Options.LightmapPath);
	const bool folder = directory.empty() || CFile::isDirectory(directory);
	if (!folder)
		vxwarning("The lightmap of %s is not computed: there is no folder %s", nodeName.c_str(),
		          _Options.LightmapPath.c_str());
	const bool hold = folder && lumelSettingsHold(_Options, nodeName);
	_LightmapFailed = _LightmapFailed || !hold;
	return hold;
}

bool CExportVyx::lightsHold(INode& node, TimeValue time)
{
	// A light parameter that is not finite would light every lumel alike with it, black or not.
	std::vector<INode*> lights;
	gatherLightNodes(lights, time, _Ip, false);
	for (INode* light : lights)
		if (const std::string fault = getLightParameterFault(*light, time); !fault.empty())
		{
			vxwarning("The lightmap of %s is not computed: the light %s's %s", getName(node).c_str(),
			          getName(*light).c_str(), fault.c_str());
			return false;
		}
	return true;
}

void CExportVyx::lightMeshBuild(CMesh::CMeshBuild& meshBuild, CMeshBase::CMeshBaseBuild& baseBuild, INode& node,
                                TimeValue time, uint32 firstMaterial)
{
	if (!_Options.ExportLighting)
		return;
	if (!hasLightMap(node, time))
	{
		if (!_View)
			vxwarnuser("The lightmap of " + getName(node) + " is not computed: " + unlitMaterialText(node, time));
	}
	else if (INode* namesake = getLightmapNamesake(node, time))
	{
		// Each would write over the other's lightmaps.
		vxwarning("The lightmap of %s is not computed: its lightmap files (%s, ...) are named as those of another "
		          "lightmapped node of the scene, %s: give one of them another name",
		          getName(node).c_str(),
		          getLightmapTextureName(getLightmapSceneBaseName(_Ip), getName(node), 0).c_str(),
		          getName(*namesake).c_str());
		_LightmapFailed = true;
	}
	else if (!lightsHold(node, time))
		_LightmapFailed = true;
	else
		calculateLM(&meshBuild, &baseBuild, node, time, firstMaterial, _Options.OutputLightmapLog);
}

bool CExportVyx::calculateLM(CMesh::CMeshBuild* meshBuild, CMeshBase::CMeshBaseBuild* baseBuild, INode& node,
                             TimeValue time, uint32 firstMaterial, bool outputLog)
{
	if (!meshBuild || !baseBuild)
		return false;
	CMesh::CMeshBuild& mesh = *meshBuild;
	CMeshBase::CMeshBaseBuild& base = *baseBuild;
	const sint64 start = CTime::getLocalTime();
	theLightmapExecution.FileSeconds = 0;
	auto logTime = [&] { vxinfo("CalculateLM : %d ms", int(CTime::getLocalTime() - start)); };
	const std::string nodeName = getName(node);

	// Settings of the node and of the export.
	const float lumelMultiplier = toFloatEnglish(
	    getScriptAppData(node, VYX3D_APPDATA_LUMEL_SIZE_MUL, std::string(VYX3D_APPDATA_LUMEL_SIZE_MUL_DEFAULT)));
	const bool eightBits = getScriptAppData(node, VYX3D_APPDATA_EXPORT_LMC_ENABLED, 0) == 1;
	CRGBA lmcAmbient[VYX3D_APPDATA_LIGHT_GROUP_COUNT], lmcDiffuse[VYX3D_APPDATA_LIGHT_GROUP_COUNT];
	for (uint32 g = 0; g < VYX3D_APPDATA_LIGHT_GROUP_COUNT; ++g)
	{
		lmcAmbient[g] = getScriptAppData(node, VYX3D_APPDATA_EXPORT_LMC_AMBIENT + g, CRGBA(0, 0, 0, 255));
		lmcDiffuse[g] = getScriptAppData(node, VYX3D_APPDATA_EXPORT_LMC_DIFFUSE + g, CRGBA(255, 255, 255, 255));
	}
	theLightmapOptions = _Options;
	if (lumelMultiplier > 0.f)
		theLightmapOptions.LumelSize *= lumelMultiplier;
	if (!lumelSettingsHold(theLightmapOptions, nodeName))
	{
		_LightmapFailed = true;
		return false;
	}
	const sint32 overSampling = std::max(theLightmapOptions.OverSampling, sint32(1));
	setProgressLine(1,
	                "LumelSize = " + formatReal("%f", theLightmapOptions.LumelSize) +
	                    (theLightmapOptions.Shadow ? ",Shadow On" : ",Shadow Off") +
	                    ",OverSampling = " + std::to_string(overSampling * overSampling),
	                false);

	auto worldOwner = std::make_unique<CRayTraceWorld>(_ErrorInDialog, _View, _AbsolutePath, _Ip, _ErrorTitle, this);
	CRayTraceWorld& world = *worldOwner;
	world.Unit = CRayTraceWorld::unitOfLumel(theLightmapOptions.LumelSize);
	// The shadow world and the lumels are made on every thread unless the plain way is asked
	// for; the threads are kept for the next calculation.
	CLumelWorkers::TUse workers;
	if (!theLightmapExecution.Plain)
		workers = CLumelWorkers::acquire(theLightmapExecution.Threads,
		                                 []
		                                 {
			                                 if (theLightmapOptions.Progress)
				                                 theLightmapOptions.Progress->update();
		                                 });
	// With workers the first lightmap's temporary file is made on a helper meanwhile.
	const std::string sceneBaseName = getLightmapSceneBaseName(_Ip);
	const std::string directory = lightmapDirectory(theLightmapOptions.LightmapPath);
	COFile firstFile;
	std::optional<CLumelWorkers::CTask> firstFileOpened;
	if (workers)
		firstFileOpened.emplace(workers->start(
		    [&] { openLightmapFile(firstFile, directory + getLightmapTextureName(sceneBaseName, nodeName, 0)); }));
	// The build is placed relative to the node's parent: light it where it stands in the world.
	const CMeshBase::CMeshBaseBuild placement = getWorldPlacement(node, time);
	const CVector origin = getMeshWorldMatrix(mesh, placement).getPos();
	theExportOrigin = CVector(std::trunc(origin.x), std::trunc(origin.y), std::trunc(origin.z));
	// The box the lights are chosen and grouped by, worked out once: with workers on a helper, while
	// the calculation starts.
	CAABBox meshBox;
	auto boxMesh = [&] { meshBox = getMeshBoundingBox(mesh, placement, true); };
	CLumelWorkers::CTask meshBoxed = workers ? workers->start(boxMesh) : CLumelWorkers::CTask();
	if (!workers)
		boxMesh();
	setProgressLine(2, "Initializing");

	CMatrix worldMatrix = getMeshWorldMatrix(mesh, placement);
	worldMatrix.setPos(worldMatrix.getPos() - theExportOrigin);
	TLMFaceList faces;
	faces.reserve(mesh.Faces.size());
	for (CMesh::CFace& face : mesh.Faces)
		faces.push_back(&face);
	// The mesh's vertices in the world. With workers they are moved on the helper that checks the
	// mapping, which every plane waits for.
	std::vector<CVector> vertices;
	auto moveVertices = [&]
	{
		vertices.reserve(mesh.Vertices.size());
		for (const CVector& v : mesh.Vertices)
			vertices.push_back(worldMatrix.mulPoint(v));
	};
	if (!workers)
		moveVertices();
	CMatrix normalMatrix = worldMatrix.inverted();
	normalMatrix.transpose();

	// The lights and the shadow casters are read from the host's scene on the host's thread;
	// with workers the accelerators are then built on a helper (their grids on the others).
	// With workers the scene is read while the faces are grouped and cut into planes: the world
	// reads the gathered meshes and the lights, nothing the planes make.
	std::vector<SExportLight> lights;
	TLightGroups groups;
	// The world is built from its own copy of the lights, as reading the light groups sets some.
	// With workers, the world calls worldReady once it may be traced, on whichever thread; the
	// scene's read calls lightGroupsRead once the light groups are read, on the host's thread.
	std::vector<SExportLight> worldLights;
	std::function<void()> worldReady, lightGroupsRead;
	auto buildWorld = [&]
	{
		world.buildAccelerators(worldLights, workers.get(),
		                        [&]
		                        {
			                        if (worldReady)
				                        worldReady();
		                        });
	};
	std::optional<CLumelWorkers::CTask> worldBuilt;
	// The ranks of the runs on the workers: first the steps before the groups' walks and their
	// planes, which are short and which everything after waits for (0), then the shadow world's
	// build (WorldRank), then the smoothing groups' walks and lighting (from FirstGroupRank).
	constexpr uint32 WorldRank = 1, FirstGroupRank = 2;
	bool sceneRead = false;
	size_t sceneLights = 0;
	auto readScene = [&]
	{
		if (sceneRead)
			return;
		sceneRead = true;
		gatherLights(lights, time, _Ip, false);
		sceneLights = lights.size();
		meshBoxed.wait();
		selectLightsForBox(lights, meshBox, node);
		// The node's LOD objects and the nodes whose LODs it is cast no shadow on it.
		CRayTraceWorld::TNodeSet lodRelated;
		getLodNodes(lodRelated);
		getLodOwners(&node, lodRelated);
		lodRelated.erase(&node);
		const CVector worldOffset = CVector(0, 0, 0) - theExportOrigin;
		const CRayTraceWorld::TNodeSet forcedNodes{&node};
		world.addCasters(lights, worldOffset, theLightmapOptions.ExcludeNonSelected, lodRelated, forcedNodes);
		worldLights = lights;
		if (workers)
		{
			const CLumelWorkers::CRank rank(WorldRank);
			worldBuilt.emplace(workers->start(buildWorld));
		}
		else
			buildWorld();
		buildLightGroups(meshBox, lights, groups);
		if (lightGroupsRead)
			lightGroupsRead();
	};
	// Returns once the world is built, throwing what its build threw.
	auto waitWorld = [&]
	{
		readScene();
		if (worldBuilt)
			worldBuilt->wait();
	};
	if (!workers)
		readScene();

	keepLightmappedFaces(mesh, base, faces);
	// What the world's build throws is thrown before any return, as when it was built first.
	if (faces.empty())
	{
		waitWorld();
		if (!_View)
			vxwarnuser("The lightmap of " + nodeName + " is not computed: " + unlitMaterialText(node, time));
		logTime();
		return false;
	}
	setProgressLine(2, "Calculating");
	TLMRunList runs;
	sortFacesByMaterial(runs, faces.begin(), uint32(faces.size()));
	auto refuseUnmapped = [&]
	{
		setProgressLine(11, "Warning " + nodeName + "have all faces NOT mapped (UV2)");
		// Its faces would draw black: the export fails.
		vxwarning("%s", unmappedText(faces, node, time).c_str());
		_LightmapFailed = true;
		waitWorld();
		logTime();
		return false;
	};
	// With workers the mapping is checked (and the vertices moved) on a helper while the faces are
	// grouped (which only reorders the list, so the check reads a copy of it); no group's planes
	// are made before.
	TLMFaceList checkedFaces = workers ? faces : TLMFaceList();
	bool uv2Mapped = true;
	if (!workers && !isMappedUV2(faces.begin(), uint32(faces.size())))
		return refuseUnmapped();

	// Every plane of the node; owned here until placed.
	std::vector<std::unique_ptr<SLightmapPlane>> planeOwners;
	runs.assign(1, uint32(faces.size()));
	// With helpers the planes' places in the lightmap are found on one of them while the groups
	// are lit, from each plane's sides and mask as made: lighting changes them only where it
	// shrinks a uniform plane. The places found serve if the planes are as they were.
	struct SShape
	{
		uint32 Width, Height;
		std::vector<uint8> Mask;
	};
	struct SPlacedAhead
	{
		// Of each group, its planes' sides and masks as made; then planes of them, in the order
		// of planeOwners.
		std::vector<std::vector<SShape>> Made;
		std::vector<SLightmapPlane> Planes;
		// The planes biggest first (their indices), whether each fits and where.
		std::vector<uint32> Order;
		std::vector<uint8> Fits;
		std::vector<std::pair<sint32, sint32>> Places;
		uint32 Width = 1, Height = 1;
	} ahead;
	const bool placeAhead = workers && workers->threadCount() > 1 && runs.size() == 1;
	std::atomic<size_t> groupsToMake{0};
	// Once placed, the first lightmap's temporary file gets the lightmap's size on the same helper,
	// unless every group is lit by then: at the end only its data is synced again. The opening's
	// error, met there, is thrown where the file is written.
	std::atomic<bool> groupsLit{false};
	std::exception_ptr firstFileError;
	auto placeMadePlanes = [&]
	{
		for (std::vector<SShape>& group : ahead.Made)
			for (SShape& shape : group)
			{
				SLightmapPlane& plane = ahead.Planes.emplace_back();
				plane.resize(shape.Width, shape.Height);
				plane.Mask.swap(shape.Mask);
			}
		std::vector<SLightmapPlane*> sorted;
		for (SLightmapPlane& plane : ahead.Planes)
			sorted.push_back(&plane);
		sortPlanesByArea(sorted);
		SLightmapPlane big;
		for (SLightmapPlane* plane : sorted)
		{
			ahead.Order.push_back(uint32(plane - ahead.Planes.data()));
			ahead.Fits.push_back(placePlane(big, *plane, workers.get()));
			ahead.Places.emplace_back(plane->X, plane->Y);
		}
		ahead.Width = big.Width;
		ahead.Height = big.Height;
		if (!firstFileOpened || groupsLit.load())
			return;
		try
		{
			firstFileOpened->wait();
		}
		catch (...)
		{
			firstFileError = std::current_exception();
			return;
		}
		firstFile.reserve(lightmapFileBytes(uint64(big.Width) * big.Height));
	};
	std::optional<CLumelWorkers::CTask> placedAhead;
	uint32 runStart = 0;
	// The smoothing groups whose lightmap coordinates have no area, and their faces.
	size_t groupCount = 0, unmappedGroups = 0, unmappedFaces = 0;
	for (size_t r = 0; r < runs.size(); ++r)
	{
		setProgressLine(3, "Material (" + std::to_string(r + 1) + "/" + std::to_string(runs.size()) + ")");
		const TLMFaceIt runBegin = faces.begin() + std::ptrdiff_t(runStart);
		// The run's smoothing groups, and each group's planes: made from its faces alone, so the
		// groups are made on every thread when there are workers; empty when the group's mapping
		// has no area.
		TLMRunList smoothGroups;
		SLMVertexFaces runFaces;
		std::vector<std::vector<std::unique_ptr<SLightmapPlane>>> made;
		std::vector<uint8> mapped;
		std::vector<uint32> groupStarts;
		auto group = [&](bool report)
		{
			buildSmoothGroups(smoothGroups, runBegin, runs[r], workers.get(), report, &runFaces);
			made.resize(smoothGroups.size());
			mapped.assign(smoothGroups.size(), 0);
			groupStarts.assign(smoothGroups.size() + 1, 0);
			for (size_t s = 0; s < smoothGroups.size(); ++s)
				groupStarts[s + 1] = groupStarts[s] + smoothGroups[s];
			if (placeAhead)
			{
				ahead.Made.resize(smoothGroups.size());
				groupsToMake = smoothGroups.size();
			}
		};
		auto makePlanes = [&](size_t s)
		{
			const TLMFaceIt groupBegin = runBegin + std::ptrdiff_t(groupStarts[s]);
			const uint32 groupCount = smoothGroups[s];
			// The split scales the coordinates as it first reads them.
			double scale = 0;
			if (!normalizeGroupUV2(theLightmapOptions.LumelSize, vertices, groupBegin, groupCount, workers.get(),
			                       &scale))
				return;
			mapped[s] = 1;
			TLMRunList planeRuns;
			splitGroupIntoPlanes(planeRuns, groupBegin, groupCount, workers.get(), &runFaces, groupStarts[s], &scale);
			uint32 planeStart = 0;
			for (uint32 count : planeRuns)
			{
				auto plane = std::make_unique<SLightmapPlane>();
				plane->buildFromFaces(groupBegin + std::ptrdiff_t(planeStart), count, workers.get());
				planeStart += count;
				made[s].push_back(std::move(plane));
			}
		};
		// With workers each group goes on as soon as it may: once its planes are made and the
		// light groups are read (with the scene), its first pass is walked; once the shadow world
		// is built too, it is lit. A group that comes to a step before it may waits in toWalk or
		// toLight for the run that the light groups' or the world's coming starts.
		std::mutex lighting;
		bool groupsKnown = false, worldLit = false;
		std::vector<size_t> toWalk, toLight;
		// Of each group, its place by size from FirstGroupRank, the biggest first: the rank of the
		// runs of its walk and lighting, as it takes the longest.
		std::vector<uint32> rankOf;
		// The planes made of group s, a layer on each for each light group.
		auto layeredPlanes = [&](size_t s)
		{
			std::vector<SLightmapPlane*> planes;
			for (std::unique_ptr<SLightmapPlane>& plane : made[s])
			{
				while (plane->LayerCount < groups.size())
					plane->addLayer();
				planes.push_back(plane.get());
			}
			return planes;
		};
		// Of each group, its lighting from its walk to its end.
		std::vector<std::unique_ptr<CGroupLighting>> lightings;
		auto lightingOf = [&](size_t s) -> CGroupLighting&
		{
			if (!lightings[s])
				lightings[s] =
				    std::make_unique<CGroupLighting>(base, layeredPlanes(s), vertices, normalMatrix, groups, *workers);
			return *lightings[s];
		};
		// With workers a group's planes are shrunk as soon as they are lit.
		auto lightGroup = [&](size_t s)
		{
			const CLumelWorkers::CRank rank(rankOf[s]);
			lightingOf(s).light(lights, world);
			lightings[s].reset();
			for (const std::unique_ptr<SLightmapPlane>& plane : made[s])
				shrinkUniformPlane(*plane);
		};
		// Walked unless the world is there already.
		auto walkGroup = [&](size_t s)
		{
			bool lit;
			{
				std::lock_guard<std::mutex> lock(lighting);
				lit = worldLit;
			}
			if (!lit)
			{
				const CLumelWorkers::CRank rank(rankOf[s]);
				lightingOf(s).walk();
				std::lock_guard<std::mutex> lock(lighting);
				if (!worldLit)
				{
					toLight.push_back(s);
					return;
				}
			}
			lightGroup(s);
		};
		// The planes are made at the rank of the steps before the world: every group's walk and
		// lighting waits for them.
		auto makeAndLight = [&](size_t s)
		{
			makePlanes(s);
			if (placeAhead)
			{
				for (const std::unique_ptr<SLightmapPlane>& plane : made[s])
					ahead.Made[s].push_back(SShape{plane->Width, plane->Height, plane->Mask});
				// Once every group's planes are made they are placed on a helper, ranked with the
				// biggest group's lighting: the files wait for the places.
				if (groupsToMake.fetch_sub(1) == 1)
				{
					const CLumelWorkers::CRank first(FirstGroupRank);
					placedAhead.emplace(workers->start(placeMadePlanes));
				}
			}
			if (!mapped[s])
				return;
			{
				std::lock_guard<std::mutex> lock(lighting);
				if (!groupsKnown)
				{
					toWalk.push_back(s);
					return;
				}
			}
			walkGroup(s);
		};
		// The groups waiting for a step, taken on once it may come, the biggest first.
		auto take = [&](std::vector<size_t>& waiting, bool& may)
		{
			std::vector<size_t> taken;
			{
				std::lock_guard<std::mutex> lock(lighting);
				may = true;
				taken.swap(waiting);
			}
			std::sort(taken.begin(), taken.end(), [&](size_t a, size_t b) { return rankOf[a] < rankOf[b]; });
			return taken;
		};
		// Walked from the host's thread once the light groups are read; lit from the thread that
		// ends the world's build, else from the host's.
		std::vector<size_t> walking, waiting;
		std::optional<CLumelWorkers::CTask> walkingWalked, waitingLit;
		if (workers)
		{
			lightGroupsRead = [&]
			{
				walking = take(toWalk, groupsKnown);
				// After the world's build: the walks fill the threads it leaves.
				const CLumelWorkers::CRank rank(FirstGroupRank);
				walkingWalked.emplace(workers->start(
				    walking.size(), [&](size_t j) { walkGroup(walking[j]); }, 1, CLumelWorkers::MayWait));
			};
			worldReady = [&]
			{
				waiting = take(toLight, worldLit);
				waitingLit.emplace(workers->start(
				    waiting.size(), [&](size_t j) { lightGroup(waiting[j]); }, 1, CLumelWorkers::MayWait));
			};
		}
		if (workers)
		{
			// The host's thread reads the scene meanwhile (the world's accelerators then start
			// beside the groups), then takes jobs of the groups; the progress window is fed from
			// the host's thread alone. The biggest groups come first.
			setProgressLine(4, "Grouping (1/2)");
			// The groups' run is started by the task and waited for here, so that its last job
			// wakes this thread itself, not the task's thread first.
			std::vector<size_t> bySize;
			std::optional<CLumelWorkers::CTask> groupsMade;
			CLumelWorkers::CTask planesMade = workers->start(
			    [&]
			    {
				    CLumelWorkers::CTask checked = workers->start(
				        [&]
				        {
					        uv2Mapped = isMappedUV2(checkedFaces.begin(), uint32(checkedFaces.size()));
					        moveVertices();
				        });
				    group(false);
				    checked.wait();
				    if (!uv2Mapped)
					    return;
				    bySize.resize(smoothGroups.size());
				    for (size_t s = 0; s < bySize.size(); ++s)
					    bySize[s] = s;
				    std::stable_sort(bySize.begin(), bySize.end(),
				                     [&](size_t a, size_t b) { return smoothGroups[a] > smoothGroups[b]; });
				    rankOf.resize(bySize.size());
				    for (size_t j = 0; j < bySize.size(); ++j)
					    rankOf[bySize[j]] = FirstGroupRank + uint32(j);
				    lightings.resize(bySize.size());
				    groupsMade.emplace(workers->start(
				        bySize.size(), [&](size_t j) { makeAndLight(bySize[j]); }, 1, CLumelWorkers::MayWait));
			    });
			waitWorld();
			worldReady = nullptr;
			lightGroupsRead = nullptr;
			if (waitingLit)
				waitingLit->wait();
			else
			{
				waiting = take(toLight, worldLit);
				workers->run(
				    waiting.size(), [&](size_t j) { lightGroup(waiting[j]); }, 1);
			}
			if (walkingWalked)
				walkingWalked->wait();
			planesMade.wait();
			if (groupsMade)
				groupsMade->wait();
			if (!uv2Mapped)
				return refuseUnmapped();
			setProgressLine(4, "Grouping (2/2)");
		}
		else
			group(true);
		for (size_t s = 0; s < smoothGroups.size(); ++s)
		{
			setProgressLine(4,
			                "SmoothGroup (" + std::to_string(s + 1) + "/" + std::to_string(smoothGroups.size()) + ")");
			if (!workers)
				makePlanes(s);
			if (!mapped[s])
			{
				++unmappedGroups;
				unmappedFaces += smoothGroups[s];
				if (theLightmapOptions.Progress)
				{
					setProgressLine(11, "Warning : " + nodeName + " has mapping problem", false);
					setProgressLine(12, "Mat(" + std::to_string(r + 1) + ") at least one group with texture", false);
					setProgressLine(13, "surface equal to zero");
				}
				continue;
			}
			const std::vector<SLightmapPlane*> groupPlanes = layeredPlanes(s);
			for (std::unique_ptr<SLightmapPlane>& plane : made[s])
				planeOwners.push_back(std::move(plane));
			if (!workers)
				lightGroupPlanes(mesh, base, groupPlanes, vertices, normalMatrix, groups, lights, world);
		}
		groupCount += smoothGroups.size();
		runStart += runs[r];
	}
	// Told once for the node, with what it leaves unlit.
	if (unmappedGroups)
		vxwarnuser(nodeName + " has mapping problem: " + std::to_string(unmappedGroups) + " of its " +
		           std::to_string(groupCount) + " smoothing groups (" + std::to_string(unmappedFaces) + " of its " +
		           std::to_string(faces.size()) + " lightmapped faces) " + (unmappedGroups == 1 ? "has" : "have") +
		           " lightmap coordinates (UV2) of no area: those faces are left without lightmap");

	waitWorld();

	setProgressLine(3, "Placement", false);
	for (sint32 line = 4; line <= 9; ++line)
		setProgressLine(line, "", false);
	if (theLightmapOptions.Progress)
		theLightmapOptions.Progress->update();

	if (!workers)
		for (const std::unique_ptr<SLightmapPlane>& plane : planeOwners)
			shrinkUniformPlane(*plane);

	SLightmapPlane big;
	std::vector<SLightmapPlane*> planes;
	for (const std::unique_ptr<SLightmapPlane>& plane : planeOwners)
		planes.push_back(plane.get());
	groupsLit.store(true);
	if (placedAhead)
		placedAhead->wait();
	const bool placedBefore =
	    placedAhead && ahead.Planes.size() == planes.size() &&
	    std::equal(planes.begin(), planes.end(), ahead.Planes.begin(),
	               [](const SLightmapPlane* plane, const SLightmapPlane& made)
	               { return plane->Width == made.Width && plane->Height == made.Height && plane->Mask == made.Mask; });
	if (placedBefore)
	{
		const std::vector<SLightmapPlane*> made = planes;
		for (size_t i = 0; i < planes.size(); ++i)
			planes[i] = made[ahead.Order[i]];
	}
	else
		sortPlanesByArea(planes);
	std::vector<std::pair<sint32, sint32>> from;
	// The planes in the lightmap, and its layers: as many as the plane that has the most.
	std::vector<const SLightmapPlane*> placed;
	std::vector<const SLightmapPlane*> leftOut;
	uint32 layerCount = 1;
	for (size_t i = 0; i < planes.size(); ++i)
	{
		SLightmapPlane& plane = *planes[i];
		setProgressLine(4, "Plane (" + std::to_string(i) + "/" + std::to_string(planes.size()) + ")");
		from.emplace_back(plane.X, plane.Y);
		bool fits = true;
		if (placedBefore)
		{
			std::tie(plane.X, plane.Y) = ahead.Places[i];
			fits = ahead.Fits[i] != 0;
		}
		else
			fits = placePlane(big, plane, workers.get());
		(fits ? placed : leftOut).push_back(&plane);
		layerCount = std::max(layerCount, plane.LayerCount);
	}
	if (!leftOut.empty())
		vxwarnuser(leftOutText(nodeName, leftOut, planes.size(), _Options.LumelSize));
	const uint32 width = placedBefore ? ahead.Width : big.Width, height = placedBefore ? ahead.Height : big.Height;
	// Each plane's faces are moved from its place before to its place in the lightmap, in two
	// steps, then divided by the lightmap's size: block after block of faces, on the threads
	// when there are workers (a face is in one plane at most).
	constexpr uint32 FaceBlock = 256;
	auto inBlocks = [&](size_t count, const std::function<void(uint32, uint32)>& job)
	{
		const size_t blocks = (count + FaceBlock - 1) / FaceBlock;
		auto block = [&](size_t b)
		{ job(uint32(b * FaceBlock), uint32(std::min<size_t>(FaceBlock, count - b * FaceBlock))); };
		if (workers)
			workers->run(blocks, block, 1, CLumelWorkers::Short);
		else
			for (size_t b = 0; b < blocks; ++b)
				block(b);
	};
	std::vector<std::pair<size_t, uint32>> planeBlocks;
	for (size_t i = 0; i < planes.size(); ++i)
		for (size_t first = 0; first < planes[i]->Faces.size(); first += FaceBlock)
			planeBlocks.emplace_back(i, uint32(first));
	auto placeFaces = [&]
	{
		inBlocks(planeBlocks.size() * FaceBlock,
		         [&](uint32 first, uint32)
		         {
			         const auto [i, start] = planeBlocks[first / FaceBlock];
			         SLightmapPlane& plane = *planes[i];
			         const TLMFaceIt begin = plane.Faces.begin() + std::ptrdiff_t(start);
			         const uint32 count = uint32(std::min<size_t>(FaceBlock, plane.Faces.size() - start));
			         offsetFacesUV2(begin, count, -from[i].first, -from[i].second);
			         offsetFacesUV2(begin, count, plane.X, plane.Y);
		         });
		inBlocks(faces.size(), [&](uint32 first, uint32 count)
		         { divideFacesUV2(faces.begin() + std::ptrdiff_t(first), count, width, height); });
	};
	// The files need only the planes' lumels: with workers the faces are moved and divided on
	// the threads while the host's thread writes them.
	CLumelWorkers::CTask facesPlaced = workers ? workers->start(placeFaces) : CLumelWorkers::CTask();
	if (!workers)
		placeFaces();

	COFile log;
	if (outputLog)
		createLightmapLog(log, theLightmapOptions.LightmapPath, sceneBaseName, nodeName);

	// With workers the older files are released and the folder of the files in place synced on a
	// thread of its own once the last is there (whatever ends the calculation), while the export
	// goes on.
	struct SFoldersSynced
	{
		CLightmapFolderSync& Folders;
		~SFoldersSynced() { Folders.start(); }
	} foldersSynced{_LightmapFolders};
	// With workers the shadow world's and the planes' memory is given back on a helper once the
	// last layer's lumels are read, while the files are written.
	std::optional<CLumelWorkers::CTask> memoryFreed;
	// Each layer's file, made with the layer.
	std::vector<uint8> tga;
	uint32 k = 0;
	for (uint32 l = 0; l < layerCount; ++l)
	{
		const bool hasGroup = l < groups.size() && !groups[l].empty() && groups[l][0] < lights.size();
		CRGBA ambient(0, 0, 0, 255), diffuse(255, 255, 255, 255);
		if (eightBits && hasGroup && lights[groups[l][0]].LightGroup < VYX3D_APPDATA_LIGHT_GROUP_COUNT)
		{
			ambient = lmcAmbient[lights[groups[l][0]].LightGroup];
			diffuse = lmcDiffuse[lights[groups[l][0]].LightGroup];
		}
		const auto fileStart = std::chrono::steady_clock::now();
		CSmartPtr<ITexture> texture = new CTextureFile;
		const CRGBAF origin = toFloatColor(ambient), axis = toFloatColor(diffuse);
		const bool lit = writePlacedLayer(*texture, width, height, placed, l, eightBits ? &origin : nullptr,
		                                  eightBits ? &axis : nullptr, workers.get(), &tga);
		if (workers && l + 1 == layerCount)
			memoryFreed.emplace(workers->start(
			    [&]
			    {
				    worldOwner.reset();
				    ahead.Planes.clear();
				    // The faces are still moved meanwhile: each plane's faces and place are kept.
				    for (const std::unique_ptr<SLightmapPlane>& plane : planeOwners)
				    {
					    std::vector<CRGBAF>().swap(plane->LumelColors);
					    std::vector<uint8>().swap(plane->ShadowCodes);
					    std::vector<uint8>().swap(plane->Mask);
				    }
			    }));
		if (!lit && ambient == CRGBA(0, 0, 0, 255))
			continue;

		auto* file = static_cast<CTextureFile*>(texture.getPtr());
		const std::string name = getLightmapTextureName(sceneBaseName, nodeName, k);
		const std::string path = directory + name;
		file->setFileName(_AbsolutePath ? path : name);
		// With workers the older lightmaps are removed on a helper while this one is written,
		// before it takes their place.
		CLumelWorkers::CTask deleted =
		    l == 0 && workers ? workers->start([&path] { deleteOlderLightmaps(path); }) : CLumelWorkers::CTask();
		if (l == 0 && !workers)
			deleteOlderLightmaps(path);
		std::exception_ptr deleteError;
		auto joinDeletion = [&]
		{
			try
			{
				deleted.wait();
			}
			catch (...)
			{
				deleteError = std::current_exception();
			}
		};
		if (k == 0 && firstFileOpened)
		{
			firstFileOpened->wait();
			if (firstFileError)
				std::rethrow_exception(firstFileError);
		}
		CFile::SReplaceLeft left;
		if (!writeLightmapTexture(*texture, path, eightBits, joinDeletion,
		                          k == 0 && firstFileOpened ? &firstFile : nullptr, &tga, workers ? &left : nullptr))
			_LightmapFailed = true;
		if (!left.Path.empty())
			_LightmapFolders.add(std::move(left));
		joinDeletion();
		theLightmapExecution.FileSeconds +=
		    std::chrono::duration<double>(std::chrono::steady_clock::now() - fileStart).count();
		if (deleteError)
			std::rethrow_exception(deleteError);
		if (outputLog)
			appendLightmapLog(log, path, hasGroup ? groups[l] : std::vector<uint32>(), lights);
		texture->setUploadFormat(eightBits ? ITexture::Luminance : ITexture::RGB565);
		if (theLightmapOptions.ShowLumel)
			texture->setFilterMode(ITexture::Nearest, ITexture::NearestMipMapOff);
		else
			texture->setFilterMode(ITexture::Linear, ITexture::LinearMipMapOff);
		file->setAllowDegradation(false);

		for (uint32 m = firstMaterial; m < base.Materials.size(); ++m)
		{
			CMaterial& material = base.Materials[m];
			if (material.getShader() != CMaterial::LightMap)
				continue;
			material.setLightMap(k, texture);
			if (!hasGroup)
				continue;
			if (eightBits)
			{
				auto compress = [](uint8 c) { return uint8((uint32(c) * 127) >> 8); };
				material.setLightMapColors(
				    k, CRGBA(compress(ambient.R), compress(ambient.G), compress(ambient.B), compress(ambient.A)),
				    diffuse);
				material.setLMCColors(true);
			}
			const SExportLight& first = lights[groups[l][0]];
			registerLightmapLight(base, first.AnimationName, first.LightGroup, m, k);
		}
		++k;
	}
	_LightmapFolders.start();
	if (outputLog && log.isOpen())
	{
		try
		{
			log.close();
		}
		catch (const Exception& e)
		{
			vxwarning("Error writing the file : %s", e.what());
		}
	}

	facesPlaced.wait();
	if (memoryFreed)
		memoryFreed->wait();
	// Lit as asked, but drawn black: told, as nothing else shows it (planes left out are told).
	if (k == 0 && !placed.empty() && !_View)
		vxwarnuser(blackLightmapText(nodeName, sceneLights, lights.size(), leftOut.size()));
	mesh.VertexFlags |= CVertexBuffer::TexCoord1Flag;
	for (uint32 m = firstMaterial; m < base.Materials.size(); ++m)
	{
		CMaterial& material = base.Materials[m];
		if (material.getShader() != CMaterial::LightMap)
			continue;
		const CRGBA black(0, 0, 0, 255);
		material.setLighting(false, black, black, black, black, 10.f);
		material.setColor(CRGBA(255, 255, 255, 255));
	}
	logTime();
	return true;
}
