// Lumel lighting: the light at a point, the face pass and the border pass.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

#include "export_lightmap_lumel.h"
#include "export_lightmap_workers.h"
#include "export_lightmap_world.h"
#include "vyx/3d/material.h"
#include "vyx/misc/plane.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

// Mask values while the passes run.
constexpr uint8 MaskToCompute = 1;
constexpr uint8 MaskLitByFace = 2;
constexpr uint8 MaskCopied = 3;
constexpr uint8 MaskAveraged = 4;

SLMPoint uv2(const CMesh::CFace& face, int corner)
{
	return SLMPoint{face.Corner[corner].TexCoords[1].U, face.Corner[corner].TexCoords[1].V};
}

double cross(const SLMPoint& o, const SLMPoint& a, const SLMPoint& b)
{
	return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

CRGBAF scaled(CRGBA c, float f)
{
	return CRGBAF(float(c.R) * f, float(c.G) * f, float(c.B) * f, float(c.A) * f);
}

// The lumel of the plane at lightmap lumel (x, y); false when outside the plane.
bool planeLumel(const SLightmapPlane& plane, sint32 x, sint32 y, size_t& index)
{
	const sint64 c = sint64(x) - plane.X, r = sint64(y) - plane.Y;
	if (c < 0 || r < 0 || c >= sint64(plane.Width) || r >= sint64(plane.Height))
		return false;
	index = plane.lumel(uint32(c), uint32(r));
	return true;
}

// Lightmap-space bounds of a face, rounded out to lumels, within one lumel around its plane: a
// plane is cut at the largest lightmap's side, however far its faces reach past it, and no pass
// has work past its lumels and the blocks that touch them.
void faceBounds(const CMesh::CFace& face, const SLightmapPlane& plane, sint32& x0, sint32& x1, sint32& y0, sint32& y1)
{
	double minU = 1e30, maxU = -1e30, minV = 1e30, maxV = -1e30;
	for (int k = 0; k < 3; ++k)
	{
		const SLMPoint p = uv2(face, k);
		minU = std::min(minU, p.x);
		maxU = std::max(maxU, p.x);
		minV = std::min(minV, p.y);
		maxV = std::max(maxV, p.y);
	}
	// Not a number goes below the plane.
	const auto within = [](double v, sint64 low, sint64 high) {
		return sint32(!(v > double(low)) ? low : v > double(high) ? high : sint64(v));
	};
	const sint64 left = sint64(plane.X) - 1, right = sint64(plane.X) + plane.Width;
	const sint64 bottom = sint64(plane.Y) - 1, top = sint64(plane.Y) + plane.Height;
	x0 = within(std::floor(minU - 0.5), left, right);
	x1 = within(std::floor(maxU + 0.5), left, right);
	y0 = within(std::floor(minV - 0.5), bottom, top);
	y1 = within(std::floor(maxV + 0.5), bottom, top);
}

// The 2 x 2 lumels at (x, y) hold one still to compute and the square of their centres
// touches the face's triangle: as the face's rasterising marks them, so that an edge through lumel
// centres, which the square's sides only meet at a corner, leaves none of its lumels unlit.
bool isBorderBlock(const SLightmapPlane& p, sint32 x, sint32 y, const SLMPoint corners[3])
{
	const sint32 block[4][2] = {{x, y}, {x, y + 1}, {x + 1, y}, {x + 1, y + 1}};
	bool toCompute = false;
	for (const auto& l : block)
	{
		size_t i;
		toCompute = toCompute || (planeLumel(p, l[0], l[1], i) && p.Mask[i] == MaskToCompute);
	}
	if (!toCompute)
		return false;
	const SLMPoint s[4] = {{x + 0.5, y + 0.5}, {x + 1.5, y + 0.5}, {x + 1.5, y + 1.5}, {x + 0.5, y + 1.5}};
	for (int side = 0; side < 4; ++side)
		for (int e = 0; e < 3; ++e)
			if (doSegmentsCross(s[side], s[(side + 1) % 4], corners[e], corners[(e + 1) % 3]))
				return true;
	for (const SLMPoint& c : s)
		if (isInsideTriangle(c, corners[0], corners[1], corners[2]))
			return true;
	for (int k = 0; k < 3; ++k)
		if (isNear(s[0], corners[k], 1.0, 1.0))
			return true;
	return false;
}

// What the passes need of one face.
struct SFaceSetup
{
	bool TwoSided = false;
	CFaceInterpolator Interpolator;
};

// What a lumel's shadow code becomes after a sample that took a code of 0 to sampled.
uint8 addShadowCode(uint8 code, uint8 sampled)
{
	return sampled == 255 ? uint8(255) : uint8(std::min(uint32(code) + sampled, 255u));
}

bool setupFace(SFaceSetup& setup, const CMesh::CFace& face, const CMeshBase::CMeshBaseBuild& base,
               const std::vector<CVector>& vertices, const CMatrix& normalMatrix)
{
	for (int k = 0; k < 3; ++k)
		if (face.Corner[k].Vertex < 0 || size_t(face.Corner[k].Vertex) >= vertices.size())
			return false;
	if (face.MaterialId >= 0 && size_t(face.MaterialId) < base.Materials.size())
		setup.TwoSided = base.Materials[size_t(face.MaterialId)].getDoubleSided();
	CVector normals[3];
	for (int k = 0; k < 3; ++k)
		normals[k] = normalMatrix.mulVector(face.Corner[k].Normal);
	setup.Interpolator.setup(face, vertices, normals);
	return true;
}

// The corner colours hold the material's colour already (the mesh build modulates them by it):
// taken again, a lightmap would carry its square, a grey material's light at a third.
CRGBAF lumelColor(const CRGBAF& vertexColor, const CRGBAF& light)
{
	return CRGBAF(vertexColor.R / 255.f * light.R, vertexColor.G / 255.f * light.G, vertexColor.B / 255.f * light.B,
	              1.f);
}

// A border sample adds its colour; the alpha counts the samples.
void accumulate(CRGBAF& dst, const CRGBAF& sample)
{
	dst.R += sample.R;
	dst.G += sample.G;
	dst.B += sample.B;
	dst.A += 1.f;
}

} // namespace

// Interpolator ----------------------------------------------------------------------------------

void CFaceInterpolator::setup(const CMesh::CFace& face, const std::vector<CVector>& vertices, const CVector normals[3])
{
	const SLMPoint a = uv2(face, 0), b = uv2(face, 1), c = uv2(face, 2);
	_U = a.x;
	_V = a.y;
	const double du1 = b.x - a.x, dv1 = b.y - a.y, du2 = c.x - a.x, dv2 = c.y - a.y;
	const double d = du2 * dv1 - du1 * dv2;
	const double f = std::fabs(d) > 0.000001 ? 1.0 / d : d;
	auto linear = [&](double qa, double qb, double qc)
	{
		SLinear q;
		q.Value = qa;
		q.DU = (dv1 * (qc - qa) - dv2 * (qb - qa)) * f;
		q.DV = (du2 * (qb - qa) - du1 * (qc - qa)) * f;
		return q;
	};
	const CVector& pa = vertices[size_t(face.Corner[0].Vertex)];
	const CVector& pb = vertices[size_t(face.Corner[1].Vertex)];
	const CVector& pc = vertices[size_t(face.Corner[2].Vertex)];
	_Position[0] = linear(pa.x, pb.x, pc.x);
	_Position[1] = linear(pa.y, pb.y, pc.y);
	_Position[2] = linear(pa.z, pb.z, pc.z);
	_Normal[0] = linear(normals[0].x, normals[1].x, normals[2].x);
	_Normal[1] = linear(normals[0].y, normals[1].y, normals[2].y);
	_Normal[2] = linear(normals[0].z, normals[1].z, normals[2].z);
	const CRGBA &ca = face.Corner[0].Color, &cb = face.Corner[1].Color, &cc = face.Corner[2].Color;
	_Color[0] = linear(ca.R, cb.R, cc.R);
	_Color[1] = linear(ca.G, cb.G, cc.G);
	_Color[2] = linear(ca.B, cb.B, cc.B);
}

CVector CFaceInterpolator::getPosition(double u, double v) const
{
	return CVector(float(at(_Position[0], u, v)), float(at(_Position[1], u, v)), float(at(_Position[2], u, v)));
}

CVector CFaceInterpolator::getNormal(double u, double v) const
{
	CVector n(float(at(_Normal[0], u, v)), float(at(_Normal[1], u, v)), float(at(_Normal[2], u, v)));
	n.normalize();
	return n;
}

CRGBAF CFaceInterpolator::getColor(double u, double v) const
{
	auto channel = [&](const SLinear& q) { return float(std::clamp(at(q, u, v), 0.0, 255.0)); };
	return CRGBAF(channel(_Color[0]), channel(_Color[1]), channel(_Color[2]), 0.f);
}

SLMPoint CFaceInterpolator::getNearestPoint(double u, double v, const CMesh::CFace& face)
{
	const SLMPoint p{u, v};
	double best = 10000000.0;
	SLMPoint chosen = p;
	auto offer = [&](const SLMPoint& q)
	{
		const double d = std::hypot(q.x - p.x, q.y - p.y);
		if (d < best)
		{
			best = d;
			chosen = q;
		}
	};
	const SLMPoint corners[3] = {uv2(face, 0), uv2(face, 1), uv2(face, 2)};
	for (const SLMPoint& c : corners)
		offer(c);
	for (int e = 0; e < 3; ++e)
	{
		const SLMPoint& a = corners[e];
		const SLMPoint& b = corners[(e + 1) % 3];
		const double ex = b.x - a.x, ey = b.y - a.y;
		const double len2 = ex * ex + ey * ey;
		if (len2 <= 0.0)
			continue;
		const double t = ((p.x - a.x) * ex + (p.y - a.y) * ey) / len2;
		if (t >= 0.0 && t <= 1.0)
			offer(SLMPoint{a.x + t * ex, a.y + t * ey});
	}
	return chosen;
}

SLMPoint CFaceInterpolator::getExtendedPoint(double u, double v, const CMesh::CFace& face, const SLMPoint& nearest)
{
	const SLMPoint a = uv2(face, 0), b = uv2(face, 1), c = uv2(face, 2);
	const double area = cross(a, b, c);
	// setup keeps a face of no area at its corner 0's values: nothing to bound.
	if (!(std::fabs(area) > 0.000001))
		return SLMPoint{u, v};
	const SLMPoint p{u, v};
	const double at[3] = {cross(b, c, p) / area, cross(c, a, p) / area, cross(a, b, p) / area};
	const double from[3] = {cross(b, c, nearest) / area, cross(c, a, nearest) / area, cross(a, b, nearest) / area};
	double t = 1.0;
	for (int k = 0; k < 3; ++k)
		if (at[k] < -1.0 && from[k] > at[k])
			t = std::min(t, (from[k] + 1.0) / (from[k] - at[k]));
	if (t >= 1.0)
		return p;
	t = std::max(t, 0.0);
	return SLMPoint{nearest.x + t * (u - nearest.x), nearest.y + t * (v - nearest.y)};
}

// Light at a point --------------------------------------------------------------------------------

CRGBAF computeLumelLight(const CVector& shadowPoint, const CVector& lightPoint, const CVector& normal,
                         const std::vector<uint32>& group, const std::vector<SExportLight>& lights,
                         CRayTraceWorld& world, bool twoSided, bool receiveShadows, uint8& code)
{
	CRGBAF result(0, 0, 0, 0);
	for (uint32 index : group)
	{
		if (index >= lights.size())
			continue;
		const SExportLight& light = lights[index];
		CRGBAF ambient(0, 0, 0, 0), diffuse(0, 0, 0, 0);
		float att = 0.f;
		auto facing = [&](CVector l)
		{
			if (twoSided && normal * l < 0.f)
				l = -l;
			return l;
		};
		switch (light.Type)
		{
			case SExportLight::AmbientLight:
				ambient = scaled(light.Ambient, 1.f / 255.f);
				att = 1.f;
				break;
			case SExportLight::PointLight:
			{
				att = light.getDistanceAttenuation((light.Position - lightPoint).norm());
				const CVector l = facing((light.Position - lightPoint).normed());
				att *= light.Multiplier;
				ambient = scaled(light.Ambient, att / 255.f);
				att *= std::max(normal * l, 0.f);
				diffuse = scaled(light.Diffuse, att / 255.f);
				break;
			}
			case SExportLight::DirectionalLight:
			{
				const CVector l = facing((-light.Direction).normed());
				att = light.Multiplier;
				ambient = scaled(light.Ambient, att / 255.f);
				att *= std::max(normal * l, 0.f);
				diffuse = scaled(light.Diffuse, att / 255.f);
				break;
			}
			case SExportLight::SpotLight:
			{
				att = light.getDistanceAttenuation((light.Position - lightPoint).norm());
				CVector l = (light.Position - lightPoint).normed();
				const float angle = std::acos(std::clamp(l * (-light.Direction), -1.f, 1.f));
				if (angle > light.Falloff)
					att = 0.f;
				else if (angle > light.Hotspot)
					att *= 1.f - (angle - light.Hotspot) / (light.Falloff - light.Hotspot);
				att *= light.Multiplier;
				l = facing(l);
				ambient = scaled(light.Ambient, att / 255.f);
				att *= std::max(normal * l, 0.f);
				diffuse = scaled(light.Diffuse, att / 255.f);
				if (light.ProjectorBitmap.getHeight(0) != 0 && att > 0.f)
				{
					const CVector k = light.ProjectorMatrix.getK();
					const CVector i = light.ProjectorMatrix.getI();
					const CVector j = light.ProjectorMatrix.getJ();
					const CVector o = light.Position + k;
					CVector q = light.Position;
					const CVector seg = lightPoint - light.Position;
					if (seg * k != 0.f)
					{
						CPlane plane;
						plane.make(k, o);
						q = plane.intersect(light.Position, lightPoint);
					}
					const float x = -((q - o) * i), y = (q - o) * j;
					const float tanFalloff = std::tan(light.Falloff);
					const float s = (x / tanFalloff + 1.f) / 2.f, t = (y / tanFalloff + 1.f) / 2.f;
					const CRGBAF texel = light.ProjectorBitmap.getColor(s, t);
					diffuse =
					    CRGBAF(diffuse.R * texel.R, diffuse.G * texel.G, diffuse.B * texel.B, diffuse.A * texel.A);
				}
				break;
			}
			default:
				continue;
		}
		CRGBAF factor(0, 0, 0, 0);
		if (att > 0.f)
		{
			if (receiveShadows && light.CastShadows && theLightmapOptions.Shadow)
				factor = world.traceShadow(shadowPoint, index, code, theLightmapOptions.LightMethod == 1);
			else
				factor = CRGBAF(1, 1, 1, 1);
		}
		result.R = std::min(result.R + diffuse.R * factor.R + ambient.R, 2.f);
		result.G = std::min(result.G + diffuse.G * factor.G + ambient.G, 2.f);
		result.B = std::min(result.B + diffuse.B * factor.B + ambient.B, 2.f);
		result.A = std::min(result.A + diffuse.A * factor.A + ambient.A, 2.f);
	}
	return result;
}

// Face pass ---------------------------------------------------------------------------------------

void lightPlaneFaces(const CMesh::CMeshBuild&, const CMeshBase::CMeshBaseBuild& base, SLightmapPlane& plane,
                     const std::vector<CVector>& vertices, const CMatrix& normalMatrix,
                     const std::vector<uint32>& group, const std::vector<SExportLight>& lights, uint32 layer,
                     CRayTraceWorld& world)
{
	if (layer >= plane.LayerCount)
		return;
	for (uint8& m : plane.Mask)
		if (m != 0)
			m = MaskToCompute;
	for (const CMesh::CFace* face : plane.Faces)
	{
		SFaceSetup setup;
		if (!face || !setupFace(setup, *face, base, vertices, normalMatrix))
			continue;
		sint32 x0, x1, y0, y1;
		faceBounds(*face, plane, x0, x1, y0, y1);
		const SLMPoint a = uv2(*face, 0), b = uv2(*face, 1), c = uv2(*face, 2);
		for (sint32 y = y0; y <= y1; ++y)
			for (sint32 x = x0; x <= x1; ++x)
			{
				size_t i;
				if (!planeLumel(plane, x, y, i) || plane.Mask[i] != MaskToCompute)
					continue;
				const double u = x + 0.5, v = y + 0.5;
				if (!isInsideTriangle(SLMPoint{u, v}, a, b, c))
					continue;
				const CVector p = setup.Interpolator.getPosition(u, v);
				const CVector n = setup.Interpolator.getNormal(u, v);
				const CRGBAF color = setup.Interpolator.getColor(u, v);
				const CRGBAF light = computeLumelLight(p, p, n, group, lights, world, setup.TwoSided, base.bRcvShadows,
				                                       plane.ShadowCodes[i]);
				plane.LumelColors[i + size_t(plane.Width) * plane.Height * layer] = lumelColor(color, light);
				plane.Mask[i] = MaskLitByFace;
			}
	}
}

// Border pass -------------------------------------------------------------------------------------

void lightPlaneBorders(const CMesh::CMeshBuild&, const CMeshBase::CMeshBaseBuild& base,
                       std::vector<SLightmapPlane*>& planes, uint32 planeCount, const std::vector<CVector>& vertices,
                       const CMatrix& normalMatrix, const std::vector<uint32>& group,
                       const std::vector<SExportLight>& lights, uint32 layer, CRayTraceWorld& world)
{
	planeCount = std::min(planeCount, uint32(planes.size()));
	auto layerIndex = [layer](const SLightmapPlane& plane, size_t i)
	{ return i + size_t(plane.Width) * plane.Height * layer; };

	for (uint32 pi = 0; pi < planeCount; ++pi)
	{
		SLightmapPlane& p = *planes[pi];
		if (layer >= p.LayerCount)
			continue;
		for (const CMesh::CFace* face : p.Faces)
		{
			SFaceSetup setup;
			if (!face || !setupFace(setup, *face, base, vertices, normalMatrix))
				continue;
			const CMesh::CFace& f = *face;
			sint32 x0, x1, y0, y1;
			faceBounds(f, p, x0, x1, y0, y1);
			const SLMPoint corners[3] = {uv2(f, 0), uv2(f, 1), uv2(f, 2)};

			// The lights of face f at lumel (bx, by), with the block's first lumel's colour.
			auto sample = [&](sint32 bx, sint32 by, sint32 x, sint32 y, uint8& code)
			{
				const double u = bx + 0.5, v = by + 0.5;
				const SLMPoint nearest = CFaceInterpolator::getNearestPoint(u, v, f);
				const SLMPoint extended = CFaceInterpolator::getExtendedPoint(u, v, f, nearest);
				const CVector pos = setup.Interpolator.getPosition(extended.x, extended.y);
				const CVector n = setup.Interpolator.getNormal(extended.x, extended.y);
				const CRGBAF color = setup.Interpolator.getColor(x + 0.5, y + 0.5);
				const CVector clamped = setup.Interpolator.getPosition(nearest.x, nearest.y);
				const CRGBAF light =
				    computeLumelLight(clamped, pos, n, group, lights, world, setup.TwoSided, base.bRcvShadows, code);
				return lumelColor(color, light);
			};

			for (sint32 y = y0; y < y1; ++y)
				for (sint32 x = x0; x < x1; ++x)
				{
					if (!isBorderBlock(p, x, y, corners))
						continue;
					const sint32 block[4][2] = {{x, y}, {x, y + 1}, {x + 1, y}, {x + 1, y + 1}};

					uint32 neighbours = 0;
					for (const CMesh::CFace* g : p.Faces)
						if (g && g != face && areFacesContinuous(f, *g, true, true))
							++neighbours;
					if (neighbours > 2)
						continue;

					for (uint32 qi = 0; qi < planeCount; ++qi)
					{
						if (qi == pi)
							continue;
						SLightmapPlane& q = *planes[qi];
						if (layer >= q.LayerCount)
							continue;
						for (const CMesh::CFace* g : q.Faces)
						{
							if (!g || !areFacesContinuous(f, *g, true, true))
								continue;
							for (const auto& l : block)
							{
								size_t ip, iq;
								if (!planeLumel(p, l[0], l[1], ip) || p.Mask[ip] != MaskToCompute ||
								    !planeLumel(q, l[0], l[1], iq))
									continue;
								if (q.Mask[iq] == MaskLitByFace)
								{
									p.LumelColors[layerIndex(p, ip)] = q.LumelColors[layerIndex(q, iq)];
									p.Mask[ip] = MaskCopied;
									p.ShadowCodes[ip] = q.ShadowCodes[iq];
								}
								else if (q.Mask[iq] == MaskToCompute)
								{
									accumulate(q.LumelColors[layerIndex(q, iq)],
									           sample(l[0], l[1], x, y, q.ShadowCodes[iq]));
								}
							}
						}
					}

					for (const auto& l : block)
					{
						size_t ip;
						if (!planeLumel(p, l[0], l[1], ip) || p.Mask[ip] != MaskToCompute)
							continue;
						accumulate(p.LumelColors[layerIndex(p, ip)], sample(l[0], l[1], x, y, p.ShadowCodes[ip]));
					}
				}
		}
	}

	for (uint32 pi = 0; pi < planeCount; ++pi)
	{
		SLightmapPlane& p = *planes[pi];
		if (layer >= p.LayerCount)
			continue;
		for (size_t i = 0; i < p.Mask.size(); ++i)
		{
			if (p.Mask[i] != MaskToCompute)
				continue;
			CRGBAF& c = p.LumelColors[layerIndex(p, i)];
			const int n = int(c.A);
			if (n != 0)
			{
				c.R /= float(n);
				c.G /= float(n);
				c.B /= float(n);
			}
			c.A = 1.f;
			p.Mask[i] = MaskAveraged;
		}
	}
}

// Passes on many threads ---------------------------------------------------------------------------
//
// The face walk claims a set's lumels band after band of rows; the set's border walk, which
// needs only the masks the face walk leaves, runs while the other threads light the lumels the
// faces claimed; the border samples are then lit, and applied in the plain passes' order. A
// border sample's shadow code is counted from 0 and added to the lumel's.

namespace
{

struct SFacePlane;

// The lumel of a plane that face Face of the plane claimed.
struct SFaceJob
{
	const SFacePlane* Plane;
	uint32 Face;
	uint32 Layer;
	size_t Lumel;
	double U, V;
};
// What a face job gives its lumel.
struct SFaceLight
{
	CRGBAF Color;
	uint8 Code;
};

struct SBorderSetup
{
	const CMesh::CFace* Face;
	SFaceSetup Setup;
};

struct SBorderSample
{
	uint32 Setup;
	sint32 BX, BY, X, Y;
	const std::vector<uint32>* Group;
	CRGBAF Color;
	uint8 Code;
};

// A sample added to a lumel, or (Sample of CopyStep) the lumel copied from another plane's.
struct SBorderStep
{
	uint32 Sample;
	SLightmapPlane* Plane;
	size_t Lumel;
	const SLightmapPlane* From;
	size_t FromLumel;
};
constexpr uint32 CopyStep = ~0u;

struct SLumelBatch
{
	std::vector<SBorderSetup> BorderSetups;
	std::vector<SBorderSample> Samples;
	std::vector<SBorderStep> Steps;
};

// The face walk of one plane: its faces' setups, and its rows walked band after band, each
// band's lumels claimed by the faces in the plane's order.
constexpr size_t SetupBlock = 64;
struct SFacePlane
{
	SLightmapPlane* Plane;
	const std::vector<uint32>* Group;
	// The faces' setups, SetupBlock faces a block, each block made on a thread.
	std::vector<std::vector<SFaceSetup>> Setups;

	const SFaceSetup& setup(size_t face) const { return Setups[face / SetupBlock][face % SetupBlock]; }
};
constexpr uint32 FaceBandRows = LumelBandRows;

// The setups of the faces of one block of the plane.
void setupFacePlane(SFacePlane& fp, size_t block, const CMeshBase::CMeshBaseBuild& base,
                    const std::vector<CVector>& vertices, const CMatrix& normalMatrix)
{
	SLightmapPlane& plane = *fp.Plane;
	const size_t begin = block * SetupBlock, end = std::min(plane.Faces.size(), begin + SetupBlock);
	std::vector<SFaceSetup>& setups = fp.Setups[block];
	setups.resize(end - begin);
	for (size_t k = begin; k < end; ++k)
		if (const CMesh::CFace* face = plane.Faces[k])
			setupFace(setups[k - begin], *face, base, vertices, normalMatrix);
}

// A face's lumel bounds, as faceBounds gives them.
struct SFaceBounds
{
	sint32 X0 = 0, X1 = -1, Y0 = 1, Y1 = 0;
};

// The band's rows made ready to compute, then claimed by the faces that have a setup (those
// whose corners name vertices). bandFaces: the plane's faces that reach the band, bounds: each
// face's bounds.
void collectFaceBand(std::vector<SFaceJob>& jobs, const SFacePlane& fp, uint32 rowBegin, uint32 layer,
                     const std::vector<CVector>& vertices, const std::vector<uint32>& bandFaces,
                     const std::vector<SFaceBounds>& bounds)
{
	SLightmapPlane& plane = *fp.Plane;
	const uint32 rowEnd = std::min(plane.Height, rowBegin + FaceBandRows);
	for (size_t i = size_t(rowBegin) * plane.Width, end = size_t(rowEnd) * plane.Width; i < end; ++i)
		if (plane.Mask[i] != 0)
			plane.Mask[i] = MaskToCompute;
	const sint64 bandY0 = sint64(plane.Y) + rowBegin, bandY1 = sint64(plane.Y) + rowBegin + FaceBandRows - 1;
	for (const uint32 k : bandFaces)
	{
		const CMesh::CFace* f = plane.Faces[k];
		const auto [x0, x1, y0, y1] = bounds[k];
		if (!std::all_of(std::begin(f->Corner), std::end(f->Corner),
		                 [&](const CMesh::CCorner& c) { return c.Vertex >= 0 && size_t(c.Vertex) < vertices.size(); }))
			continue;
		const CMesh::CFace& face = *f;
		const sint32 yb = sint32(std::max<sint64>(y0, bandY0)), ye = sint32(std::min<sint64>(y1, bandY1));
		const SLMPoint a = uv2(face, 0), b = uv2(face, 1), c = uv2(face, 2);
		for (sint32 y = yb; y <= ye; ++y)
			for (sint32 x = x0; x <= x1; ++x)
			{
				size_t i;
				if (!planeLumel(plane, x, y, i) || plane.Mask[i] != MaskToCompute)
					continue;
				const double u = x + 0.5, v = y + 0.5;
				if (!isInsideTriangle(SLMPoint{u, v}, a, b, c))
					continue;
				jobs.push_back(SFaceJob{&fp, uint32(k), layer, i, u, v});
				plane.Mask[i] = MaskLitByFace;
			}
	}
}

// The walk's batches, to be applied one after the other: with workers and a single plane, whose
// walk changes no mask (only copies from other planes do), one for each block of faces, walked on
// the threads; else one.
void collectBorders(std::vector<SLumelBatch>& parts, const CMeshBase::CMeshBaseBuild& base,
                    std::vector<SLightmapPlane*>& planes, uint32 planeCount, const std::vector<CVector>& vertices,
                    const CMatrix& normalMatrix, const std::vector<uint32>& group, uint32 layer, CLumelWorkers* workers)
{
	planeCount = std::min(planeCount, uint32(planes.size()));

	// The faces of the planes around each vertex (plane, then place in the plane): a face
	// continuous with another shares an edge's vertices with it. Kept as the planes' corners by
	// vertex, not as a table over the mesh's vertices, so that each smoothing group of a mesh of
	// many costs its own faces only.
	struct SAround
	{
		uint32 Vertex, Plane, Face;
	};
	std::vector<SAround> around;
	for (uint32 qi = 0; qi < planeCount; ++qi)
		for (size_t k = 0; k < planes[qi]->Faces.size(); ++k)
			if (const CMesh::CFace* g = planes[qi]->Faces[k])
				for (int c = 0; c < 3; ++c)
				{
					const sint32 v = g->Corner[c].Vertex;
					// A corner that repeats a vertex names the face there once.
					if (v >= 0 && size_t(v) < vertices.size() && (c == 0 || g->Corner[0].Vertex != v) &&
					    (c != 2 || g->Corner[1].Vertex != v))
						around.push_back(SAround{uint32(v), qi, uint32(k)});
				}
	std::stable_sort(around.begin(), around.end(),
	                 [](const SAround& a, const SAround& b) { return a.Vertex < b.Vertex; });
	// The faces from faceBegin up to faceEnd of plane pi, into batch.
	auto walk = [&](SLumelBatch& batch, uint32 pi, size_t faceBegin, size_t faceEnd)
	{
		std::vector<std::pair<uint32, uint32>> candidates;
		SLightmapPlane& p = *planes[pi];
		for (size_t fi = faceBegin; fi < faceEnd; ++fi)
		{
			const CMesh::CFace* face = p.Faces[fi];
			SFaceSetup setup;
			if (!face || !setupFace(setup, *face, base, vertices, normalMatrix))
				continue;
			const CMesh::CFace& f = *face;
			const uint32 setupIndex = uint32(batch.BorderSetups.size());
			batch.BorderSetups.push_back(SBorderSetup{face, setup});
			sint32 x0, x1, y0, y1;
			faceBounds(f, p, x0, x1, y0, y1);
			const SLMPoint corners[3] = {uv2(f, 0), uv2(f, 1), uv2(f, 2)};
			auto sample = [&](sint32 bx, sint32 by, sint32 x, sint32 y)
			{
				batch.Samples.push_back(SBorderSample{setupIndex, bx, by, x, y, &group, CRGBAF(), 0});
				return uint32(batch.Samples.size() - 1);
			};
			// Of the face, found once: its continuous neighbours in its plane, and the continuous
			// faces of the other planes (a plane once per face it shares).
			sint32 neighbours = -1;
			std::vector<uint32> others;
			bool othersFound = false;

			for (sint32 y = y0; y < y1; ++y)
				for (sint32 x = x0; x < x1; ++x)
				{
					if (!isBorderBlock(p, x, y, corners))
						continue;
					const sint32 block[4][2] = {{x, y}, {x, y + 1}, {x + 1, y}, {x + 1, y + 1}};

					if (neighbours < 0)
					{
						// The faces sharing a vertex with f, in the planes' order.
						candidates.clear();
						for (int c = 0; c < 3; ++c)
						{
							const uint32 v = uint32(f.Corner[c].Vertex);
							auto at = std::lower_bound(around.begin(), around.end(), v,
							                           [](const SAround& a, uint32 w) { return a.Vertex < w; });
							for (; at != around.end() && at->Vertex == v; ++at)
								candidates.emplace_back(at->Plane, at->Face);
						}
						std::sort(candidates.begin(), candidates.end());
						candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
						neighbours = 0;
						for (const auto& [qi, k] : candidates)
						{
							const CMesh::CFace* g = planes[qi]->Faces[k];
							if (qi == pi && g != face && areFacesContinuous(f, *g, true, true))
								++neighbours;
						}
					}
					if (neighbours > 2)
						continue;

					if (!othersFound)
					{
						othersFound = true;
						for (const auto& [qi, k] : candidates)
							if (qi != pi && layer < planes[qi]->LayerCount &&
							    areFacesContinuous(f, *planes[qi]->Faces[k], true, true))
								others.push_back(qi);
					}
					for (uint32 qi : others)
					{
						SLightmapPlane& q = *planes[qi];
						for (const auto& l : block)
						{
							size_t ip, iq;
							if (!planeLumel(p, l[0], l[1], ip) || p.Mask[ip] != MaskToCompute ||
							    !planeLumel(q, l[0], l[1], iq))
								continue;
							if (q.Mask[iq] == MaskLitByFace)
							{
								batch.Steps.push_back(SBorderStep{CopyStep, &p, ip, &q, iq});
								p.Mask[ip] = MaskCopied;
							}
							else if (q.Mask[iq] == MaskToCompute)
								batch.Steps.push_back(SBorderStep{sample(l[0], l[1], x, y), &q, iq, nullptr, 0});
						}
					}

					for (const auto& l : block)
					{
						size_t ip;
						if (!planeLumel(p, l[0], l[1], ip) || p.Mask[ip] != MaskToCompute)
							continue;
						batch.Steps.push_back(SBorderStep{sample(l[0], l[1], x, y), &p, ip, nullptr, 0});
					}
				}
		}
	};
	// Blocks of 16 to 64 faces, about four a thread.
	const size_t faces = planes.empty() ? 0 : planes[0]->Faces.size();
	const size_t walkBlock = workers ? std::clamp<size_t>(faces / (size_t(workers->threadCount()) * 4), 16, 64) : 64;
	if (workers && planeCount == 1 && layer < planes[0]->LayerCount && faces > walkBlock)
	{
		const size_t blocks = (faces + walkBlock - 1) / walkBlock;
		parts.assign(blocks, SLumelBatch());
		workers->run(
		    blocks, [&](size_t b) { walk(parts[b], 0, b * walkBlock, std::min(faces, b * walkBlock + walkBlock)); }, 1,
		    CLumelWorkers::Short);
		return;
	}
	parts.assign(1, SLumelBatch());
	for (uint32 pi = 0; pi < planeCount; ++pi)
		if (layer < planes[pi]->LayerCount)
			walk(parts[0], pi, 0, planes[pi]->Faces.size());
}

// The border pass's averages of the lumels that only samples lit.
void averageBorders(std::vector<SLightmapPlane*>& planes, uint32 planeCount, uint32 layer)
{
	planeCount = std::min(planeCount, uint32(planes.size()));
	for (uint32 pi = 0; pi < planeCount; ++pi)
	{
		SLightmapPlane& p = *planes[pi];
		if (layer >= p.LayerCount)
			continue;
		for (size_t i = 0; i < p.Mask.size(); ++i)
		{
			if (p.Mask[i] != MaskToCompute)
				continue;
			CRGBAF& c = p.LumelColors[i + size_t(p.Width) * p.Height * layer];
			const int n = int(c.A);
			if (n != 0)
			{
				c.R /= float(n);
				c.G /= float(n);
				c.B /= float(n);
			}
			c.A = 1.f;
			p.Mask[i] = MaskAveraged;
		}
	}
}

} // namespace

struct CPlaneSetPass::SState
{
	SState(const CMeshBase::CMeshBaseBuild& base, SLumelPlaneSet& set, const std::vector<CVector>& vertices,
	       const CMatrix& normalMatrix, uint32 layer, CLumelWorkers& workers)
	    : Base(base), Set(set), Vertices(vertices), NormalMatrix(normalMatrix), Layer(layer), Workers(workers)
	{
	}
	const CMeshBase::CMeshBaseBuild& Base;
	SLumelPlaneSet& Set;
	const std::vector<CVector>& Vertices;
	const CMatrix NormalMatrix;
	uint32 Layer;
	CLumelWorkers& Workers;
	std::vector<SFacePlane> FacePlanes;
	std::vector<size_t> SetIndex;
	std::vector<std::vector<SFaceJob>> BandJobs;
	std::vector<std::vector<SFaceLight>> BandLights;
	bool Walked = false, BordersWalked = false;
	std::vector<SLumelBatch> Batches;
};

CPlaneSetPass::CPlaneSetPass(const CMeshBase::CMeshBaseBuild& base, SLumelPlaneSet& set,
                             const std::vector<CVector>& vertices, const CMatrix& normalMatrix, uint32 layer,
                             CLumelWorkers& workers)
    : _State(std::make_unique<SState>(base, set, vertices, normalMatrix, layer, workers))
{
}

CPlaneSetPass::~CPlaneSetPass() = default;

void CPlaneSetPass::walk(bool borders)
{
	SState& st = *_State;
	const uint32 layer = st.Layer;
	if (!st.Walked)
	{
		st.Walked = true;
		// The face walk of every plane, band after band of rows on the threads: a face only claims
		// lumels of its own plane, in the plane's order of faces within each band.
		std::vector<SFacePlane>& facePlanes = st.FacePlanes;
		for (size_t p = 0; p < st.Set.Planes.size(); ++p)
			if (layer < st.Set.Planes[p]->LayerCount)
			{
				facePlanes.push_back(SFacePlane{st.Set.Planes[p], st.Set.Group, {}});
				st.SetIndex.push_back(p);
			}
		// The faces' setups block after block, then the bands.
		std::vector<std::pair<size_t, size_t>> setupBlocks;
		std::vector<std::pair<size_t, uint32>> bands;
		for (size_t i = 0; i < facePlanes.size(); ++i)
		{
			SFacePlane& fp = facePlanes[i];
			const size_t faces = fp.Plane->Faces.size();
			fp.Setups.resize((faces + SetupBlock - 1) / SetupBlock);
			for (size_t k = 0; k < fp.Setups.size(); ++k)
				setupBlocks.emplace_back(i, k);
			for (uint32 row = 0; row < fp.Plane->Height; row += FaceBandRows)
				bands.emplace_back(i, row);
		}
		st.BandJobs.resize(bands.size());
		st.BandLights.resize(bands.size());
		// Of each plane's faces, the bounds (no rows for a face that is missing), found with the
		// setups; then the faces of each band, in the plane's order.
		std::vector<std::vector<SFaceBounds>> faceBoxes(facePlanes.size());
		for (size_t i = 0; i < facePlanes.size(); ++i)
			faceBoxes[i].resize(facePlanes[i].Plane->Faces.size());
		st.Workers.run(
		    setupBlocks.size(),
		    [&](size_t j)
		    {
			    const auto [i, k] = setupBlocks[j];
			    SFacePlane& fp = facePlanes[i];
			    setupFacePlane(fp, k, st.Base, st.Vertices, st.NormalMatrix);
			    const TLMFaceList& faces = fp.Plane->Faces;
			    for (size_t f = k * SetupBlock, end = std::min(faces.size(), f + SetupBlock); f < end; ++f)
				    if (faces[f])
				    {
					    SFaceBounds& box = faceBoxes[i][f];
					    faceBounds(*faces[f], *fp.Plane, box.X0, box.X1, box.Y0, box.Y1);
				    }
		    },
		    1, CLumelWorkers::Short);
		std::vector<std::vector<uint32>> bandFaces(bands.size());
		for (size_t i = 0, first = 0; i < facePlanes.size(); ++i)
		{
			const SLightmapPlane& plane = *facePlanes[i].Plane;
			for (size_t f = 0; f < faceBoxes[i].size(); ++f)
			{
				// Rows outside the plane hold no lumel for a face to claim.
				const sint64 r0 = std::max<sint64>(sint64(faceBoxes[i][f].Y0) - plane.Y, 0);
				const sint64 r1 = std::min<sint64>(sint64(faceBoxes[i][f].Y1) - plane.Y, sint64(plane.Height) - 1);
				for (sint64 b = r0 / FaceBandRows; r0 <= r1 && b <= r1 / FaceBandRows; ++b)
					bandFaces[first + size_t(b)].push_back(uint32(f));
			}
			first += (plane.Height + FaceBandRows - 1) / FaceBandRows;
		}
		st.Workers.run(
		    bands.size(),
		    [&](size_t b)
		    {
			    const auto [i, row] = bands[b];
			    if (st.Set.PrepareBand)
				    st.Set.PrepareBand(st.SetIndex[i], row / FaceBandRows);
			    collectFaceBand(st.BandJobs[b], facePlanes[i], row, layer, st.Vertices, bandFaces[b], faceBoxes[i]);
			    st.BandLights[b].resize(st.BandJobs[b].size());
		    },
		    1, CLumelWorkers::Short);
	}
	// The border walk reads and writes only masks, which the face jobs leave be.
	if (borders && !st.BordersWalked)
	{
		st.BordersWalked = true;
		collectBorders(st.Batches, st.Base, st.Set.Planes, uint32(st.Set.Planes.size()), st.Vertices, st.NormalMatrix,
		               *st.Set.Group, layer, &st.Workers);
	}
}

void CPlaneSetPass::light(const std::vector<SExportLight>& lights, CRayTraceWorld& world)
{
	walk(false);
	SState& st = *_State;
	const uint32 layer = st.Layer;
	CLumelWorkers& workers = st.Workers;
	const CMeshBase::CMeshBaseBuild& base = st.Base;
	std::vector<std::vector<SFaceJob>>& bandJobs = st.BandJobs;
	std::vector<std::vector<SFaceLight>>& bandLights = st.BandLights;
	std::vector<SLumelBatch>& batches = st.Batches;
	// The face jobs in blocks, each within one band: block k of all is in the band whose range
	// of blocks holds it.
	constexpr size_t FaceBlock = 32;
	std::vector<size_t> firstBlock(bandJobs.size() + 1, 0);
	for (size_t b = 0; b < bandJobs.size(); ++b)
		firstBlock[b + 1] = firstBlock[b] + (bandJobs[b].size() + FaceBlock - 1) / FaceBlock;
	const size_t faceBlocks = firstBlock.back();

	// The border walk (it reads and writes only masks) on this thread unless walked before, then
	// its samples lit on the threads, while the other threads light the lumels the faces claimed.
	// Each face job lights its own lumel, kept beside the job: a band's lumels are stored by the
	// thread that ends its last block, as neighbouring lumels' bytes are other threads' jobs (the
	// samples touch no lumel, the walk only masks).
	std::unique_ptr<std::atomic<size_t>[]> blocksLeft(new std::atomic<size_t>[bandJobs.size()]);
	for (size_t b = 0; b < bandJobs.size(); ++b)
		blocksLeft[b].store(firstBlock[b + 1] - firstBlock[b], std::memory_order_relaxed);
	auto lightSamples = [&]
	{
		// Sample j is in the batch whose range holds it; each sample keeps what it gives. A sample
		// is a few shadow rays: they are handed out SampleChunk at a time, as one or two a piece
		// cost more in claims and shared cache lines than the rays themselves.
		constexpr size_t SampleChunk = 32;
		std::vector<size_t> firstSample(batches.size() + 1, 0);
		for (size_t k = 0; k < batches.size(); ++k)
			firstSample[k + 1] = firstSample[k] + batches[k].Samples.size();
		workers.run(
		    firstSample.back(),
		    [&](size_t j)
		    {
			    const size_t k =
			        size_t(std::upper_bound(firstSample.begin(), firstSample.end(), j) - firstSample.begin()) - 1;
			    SLumelBatch& batch = batches[k];
			    SBorderSample& sample = batch.Samples[j - firstSample[k]];
			    const SBorderSetup& s = batch.BorderSetups[sample.Setup];
			    const CFaceInterpolator& interpolator = s.Setup.Interpolator;
			    const double u = sample.BX + 0.5, v = sample.BY + 0.5;
			    const SLMPoint nearest = CFaceInterpolator::getNearestPoint(u, v, *s.Face);
			    const SLMPoint extended = CFaceInterpolator::getExtendedPoint(u, v, *s.Face, nearest);
			    const CVector pos = interpolator.getPosition(extended.x, extended.y);
			    const CVector n = interpolator.getNormal(extended.x, extended.y);
			    const CRGBAF color = interpolator.getColor(sample.X + 0.5, sample.Y + 0.5);
			    const CVector clamped = interpolator.getPosition(nearest.x, nearest.y);
			    uint8 code = sample.Code;
			    const CRGBAF light = computeLumelLight(clamped, pos, n, *sample.Group, lights, world, s.Setup.TwoSided,
			                                           base.bRcvShadows, code);
			    sample.Code = code;
			    sample.Color = lumelColor(color, light);
		    },
		    SampleChunk, CLumelWorkers::Short);
	};
	CLumelWorkers::CTask facesLit = workers.start(
	    faceBlocks,
	    [&](size_t block)
	    {
		    const size_t b =
		        size_t(std::upper_bound(firstBlock.begin(), firstBlock.end(), block) - firstBlock.begin()) - 1;
		    const std::vector<SFaceJob>& jobs = bandJobs[b];
		    const size_t first = (block - firstBlock[b]) * FaceBlock, last = std::min(jobs.size(), first + FaceBlock);
		    for (size_t f = first; f < last; ++f)
		    {
			    const SFaceJob& job = jobs[f];
			    const SFaceSetup& setup = job.Plane->setup(job.Face);
			    const CVector p = setup.Interpolator.getPosition(job.U, job.V);
			    const CVector n = setup.Interpolator.getNormal(job.U, job.V);
			    const CRGBAF color = setup.Interpolator.getColor(job.U, job.V);
			    uint8 code = job.Plane->Plane->ShadowCodes[job.Lumel];
			    const CRGBAF light = computeLumelLight(p, p, n, *job.Plane->Group, lights, world, setup.TwoSided,
			                                           base.bRcvShadows, code);
			    bandLights[b][f] = SFaceLight{lumelColor(color, light), code};
		    }
		    if (blocksLeft[b].fetch_sub(1, std::memory_order_acq_rel) != 1)
			    return;
		    for (size_t f = 0; f < jobs.size(); ++f)
		    {
			    const SFaceJob& job = jobs[f];
			    SLightmapPlane& plane = *job.Plane->Plane;
			    plane.ShadowCodes[job.Lumel] = bandLights[b][f].Code;
			    plane.LumelColors[job.Lumel + size_t(plane.Width) * plane.Height * job.Layer] = bandLights[b][f].Color;
		    }
	    },
	    1, CLumelWorkers::Short);
	walk(true);
	lightSamples();
	if (st.Set.FacesRead)
		st.Set.FacesRead();

	// The samples are added in the plain pass's order, and their lumels averaged, while the faces'
	// lumels are still lit: samples only add to lumels left to compute, which no face claimed,
	// and the copies (from lumels a face claimed) come after. A lumel copied gets no sample after
	// its copy, and the copy replaces what its samples added, so the copies may go last.
	for (const SLumelBatch& batch : batches)
		for (const SBorderStep& step : batch.Steps)
			if (step.Sample != CopyStep)
			{
				SLightmapPlane& p = *step.Plane;
				const SBorderSample& sample = batch.Samples[step.Sample];
				accumulate(p.LumelColors[step.Lumel + size_t(p.Width) * p.Height * layer], sample.Color);
				p.ShadowCodes[step.Lumel] = addShadowCode(p.ShadowCodes[step.Lumel], sample.Code);
			}
	averageBorders(st.Set.Planes, uint32(st.Set.Planes.size()), layer);
	facesLit.wait();
	for (const SLumelBatch& batch : batches)
		for (const SBorderStep& step : batch.Steps)
			if (step.Sample == CopyStep)
			{
				SLightmapPlane& p = *step.Plane;
				const SLightmapPlane& from = *step.From;
				p.LumelColors[step.Lumel + size_t(p.Width) * p.Height * layer] =
				    from.LumelColors[step.FromLumel + size_t(from.Width) * from.Height * layer];
				p.ShadowCodes[step.Lumel] = from.ShadowCodes[step.FromLumel];
			}
}

void lightPlaneSet(const CMeshBase::CMeshBaseBuild& base, SLumelPlaneSet& set, const std::vector<CVector>& vertices,
                   const CMatrix& normalMatrix, const std::vector<SExportLight>& lights, uint32 layer,
                   CRayTraceWorld& world, CLumelWorkers& workers)
{
	CPlaneSetPass(base, set, vertices, normalMatrix, layer, workers).light(lights, world);
}
