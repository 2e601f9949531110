// Subdivision of the selected edges or patches at their middle, the split spread to the
// neighbours when asked, and the point formulas of the split.
#include <array>

#include "np.h"

namespace
{

// Splits selected edges or patches of a Bezier patch mesh at their middle and replaces each split
// patch by two or four new ones. CSubdivide::run marks what to split, counts the new elements,
// grows the arrays once, makes the shared edge middles, builds the pieces and finally deletes the
// old patches. The builders read split edges through Records and take slots by advancing NextVert,
// NextVec, NextPatch and NextTVert, so the counts made beforehand must match what they use. The
// point formulas only read the mesh.
Point3 vertAt(PatchMesh* m, int i)
{
	return m->verts[size_t(i)].p;
}
// An index outside the vector array, such as -1, gives the origin instead of a read out of range.
Point3 vecAt(PatchMesh* m, int i)
{
	return i >= 0 && i < m->numVecs ? m->vecs[size_t(i)].p : Point3(0, 0, 0);
}

// The cubic (a, b, c, d) split at one half: AB, ABC, the point, BCD, CD.
std::array<Point3, 5> halve(const Point3& a, const Point3& b, const Point3& c, const Point3& d)
{
	// Repeated averaging. The cubic 0, 0, 8, 8 gives ab 0, bc 4, cd 8, then abc 2 and bcd 6, and
	// the point 4.
	const Point3 ab = (a + b) / 2.f, bc = (b + c) / 2.f, cd = (c + d) / 2.f;
	const Point3 abc = (ab + bc) / 2.f, bcd = (bc + cd) / 2.f;
	return {ab, abc, (abc + bcd) / 2.f, bcd, cd};
}

// Seven points of a split cubic, from its start to its end.
std::array<Point3, 7> seven(const Point3& a, const Point3& b, const Point3& c, const Point3& d)
{
	// Entries 0 to 3 are the controls of the first half and 3 to 6 those of the second, sharing
	// the middle. The cubic 0, 0, 8, 8 becomes 0, 0, 2, 4, 6, 8, 8.
	const std::array<Point3, 5> h = halve(a, b, c, d);
	return {a, h[0], h[1], h[2], h[3], h[4], d};
}

} // namespace

Point3 PatchEdgeSplit(PatchMesh* patch, int p, float t, int i, int j, int k, int l, Point3* o0, Point3* o1, Point3* o2,
                      Point3* o3)
{
	const Patch& pa = patch->patches[size_t(p)];
	const Point3 p0 = vertAt(patch, pa.v[i]), p1 = vecAt(patch, pa.vec[j]), p2 = vecAt(patch, pa.vec[k]),
	             p3 = vertAt(patch, pa.v[l]);
	const Point3 q0 = p0 + (p1 - p0) * t, q1 = p1 + (p2 - p1) * t, q2 = p2 + (p3 - p2) * t;
	const Point3 r0 = q0 + (q1 - q0) * t, r1 = q1 + (q2 - q1) * t;
	Point3* outs[4] = {o0, o1, o2, o3};
	const Point3 values[4] = {q0, r0, r1, q2};
	for (int n = 0; n < 4; ++n)
		if (outs[n])
			*outs[n] = values[n];
	return r0 + (r1 - r0) * t;
}

// Halves an inner row of a quad's 4 x 4 net: a and d index the edge vectors, b and c the
// interiors. The slots 7, 0, 1, 2 name the row next to edge 0. The point at one half is returned,
// and null outputs are skipped.
Point3 SplitPatchRow(PatchMesh* patch, int p, int a, int b, int c, int d, Point3* ab, Point3* abc, Point3* bcd,
                     Point3* cd)
{
	const Patch& pa = patch->patches[size_t(p)];
	const std::array<Point3, 5> h = halve(vecAt(patch, pa.vec[a]), vecAt(patch, pa.interior[b]),
	                                      vecAt(patch, pa.interior[c]), vecAt(patch, pa.vec[d]));
	Point3* outs[4] = {ab, abc, bcd, cd};
	const Point3 values[4] = {h[0], h[1], h[3], h[4]};
	for (int n = 0; n < 4; ++n)
		if (outs[n])
			*outs[n] = values[n];
	return h[2];
}

namespace
{
// Gives cyclic access to the net of a triangle: three corners, nine aux points and three
// interiors. P refers into the mesh's patch array, so the array must not be resized while a CTri
// is in use.
struct CTri
{
	PatchMesh* M;
	const Patch& P;
	Point3 V(int a) const { return vertAt(M, P.v[((a % 3) + 3) % 3]); }
	// Wrapping lets one formula serve all three corners: for corner 1, X(A + 8) is X(11) and reads
	// aux point 2.
	Point3 X(int i) const { return P.aux[((i % 9) + 9) % 9]; }
	Point3 I(int k) const { return vecAt(M, P.interior[((k % 3) + 3) % 3]); }
};
} // namespace

// The three inner points of the curve that cuts off corner a, ordered from the middle of the edge
// arriving at a to the middle of the edge leaving it. triangle passes its end points in that same
// order. Each set of weights adds up to 1, so the points move with the patch.
void TriCornerPoints(PatchMesh* patch, int p, int a, Point3& o1, Point3& o2, Point3& o3)
{
	const CTri t{patch, patch->patches[size_t(p)]};
	const int A = 3 * a;
	const Point3 v = t.V(a);
	// Average of two rows, each halved with weights 1, 3, 3, 1 over 8: the corner with X(A + 8),
	// X(A + 7), X(A + 6), and X(A) with I(a), I(a + 2), X(A + 5).
	o1 = (v + t.X(A) + t.X(A + 6) + t.X(A + 5)) / 16.f + (t.X(A + 8) + t.X(A + 7) + t.I(a) + t.I(a + 2)) * 3.f / 16.f;
	// In sixteenths the weights are 1, 2, 1, 2, 1, 1 for the corner and aux points and 4, 2, 2 for
	// the interiors, 16 in all.
	o2 = v / 16.f + t.X(A) / 8.f + t.X(A + 1) / 16.f + t.X(A + 8) / 8.f + t.X(A + 7) / 16.f + t.X(A + 4) / 16.f +
	     t.I(a) / 4.f + t.I(a + 1) / 8.f + t.I(a + 2) / 8.f;
	o3 = (v + t.X(A + 8) + t.X(A + 2) + t.X(A + 3)) / 16.f + (t.X(A) + t.X(A + 1) + t.I(a) + t.I(a + 1)) * 3.f / 16.f;
}

// Interiors of the piece at corner a: o1 beside the old corner, o2 beside the middle of the edge
// leaving it, o3 beside the middle of the edge arriving. triangle has to reorder them where the
// piece does not start at its old corner.
void TriCornerInteriors(PatchMesh* patch, int p, int a, Point3& o1, Point3& o2, Point3& o3)
{
	const CTri t{patch, patch->patches[size_t(p)]};
	const int A = 3 * a;
	const Point3 v = t.V(a);
	o1 = (v + t.X(A) + t.X(A + 8) + t.I(a)) / 4.f;
	o2 = (v + t.X(A + 8) + t.X(A + 1) + t.I(a + 1)) / 8.f + (t.X(A) + t.I(a)) / 4.f;
	o3 = (v + t.X(A) + t.X(A + 7) + t.I(a + 2)) / 8.f + (t.X(A + 8) + t.I(a)) / 4.f;
}

// Output k lies beside the middle of edge k, which matches the corner order m0, m1, m2 of the
// centre piece. The weights again add up to 1.
void TriCentreInteriors(PatchMesh* patch, int p, Point3& o1, Point3& o2, Point3& o3)
{
	const CTri t{patch, patch->patches[size_t(p)]};
	Point3* outs[3] = {&o1, &o2, &o3};
	for (int k = 0; k < 3; ++k)
	{
		const int K = 3 * k;
		*outs[k] = t.X(K) / 16.f + t.X(K + 1) / 8.f + t.X(K + 2) / 16.f + t.X(K + 3) / 16.f + t.X(K + 4) / 16.f +
		           t.X(K + 7) / 16.f + t.X(K + 8) / 16.f + t.I(k) * 3.f / 16.f + t.I(k + 1) * 3.f / 16.f +
		           t.I(k + 2) / 8.f;
	}
}

// Turns a five-point curve into the two vectors of a cubic. Raising a cubic by one degree puts the
// second point three quarters of the way to the vector, so 4/3 undoes it: 0, 2.25, 4.5, 6.75, 9
// gives about 3 and 6. The middle point takes no part.
void EdgeVectorsFromFivePoints(const Point3 q[5], Point3& atStart, Point3& atEnd)
{
	const float f = 1.33333f;
	atStart = q[0] + (q[1] - q[0]) * f;
	atEnd = q[4] + (q[3] - q[4]) * f;
}

// -1 marks an edge without a split, and is what half and middle would return for one.
void InitSplitRecord(int record[8])
{
	for (int i = 0; i < 8; ++i)
		record[i] = -1;
}

namespace
{

// The split record of an edge: the edge, a, near a, near the middle on a's side, the middle,
// near the middle on b's side, near b, b.
using TRecord = std::array<int, 8>;

// Serves a single run. The helpers advance the cursors without a range check, so they work only
// after run has counted and grown the arrays.
class CSubdivide
{
public:
	CSubdivide(PatchMesh* m, FPatchMesh* f) : M(m), F(f) {}
	void run(int level, BOOL propagate);

private:
	// The half-edge vectors of patch p's edge k, in the patch's direction: (near start, near end)
	// of its first or second half.
	std::pair<int, int> half(int p, int k, bool first) const
	{
		const Patch& pa = M->patches[size_t(p)];
		const TRecord& r = Records[size_t(pa.edge[k])];
		// An edge is stored once, but its patches may run along it in opposite directions. With a
		// = 4 and b = 7, a patch going from 7 to 4 gets (r[6], r[5]) as its first half. Both
		// neighbours thus share the same vectors, and the seam stays closed.
		const bool forward = r[1] == pa.v[k];
		if (forward)
			return first ? std::make_pair(r[2], r[3]) : std::make_pair(r[5], r[6]);
		return first ? std::make_pair(r[6], r[5]) : std::make_pair(r[3], r[2]);
	}
	int middle(int p, int k) const { return Records[size_t(M->patches[size_t(p)].edge[k])][4]; }
	// A new patch: corners, per edge its two vectors, new interiors.
	int addPatch(int type, const std::vector<int>& corners, const std::vector<std::pair<int, int>>& edges)
	{
		// The reference stays valid because run has already grown the patch array. The interiors
		// get their slots here but no positions; those come from setInteriors or from
		// computeInteriors at the end of run.
		Patch& np = M->patches[size_t(NextPatch)];
		np = Patch();
		np.SetType(type, TRUE);
		for (size_t k = 0; k < corners.size(); ++k)
		{
			np.v[k] = corners[k];
			np.vec[2 * k] = edges[k].first;
			np.vec[2 * k + 1] = edges[k].second;
			np.interior[k] = NextVec++;
		}
		return NextPatch++;
	}
	std::pair<int, int> oldEdge(int p, int k) const
	{
		const Patch& pa = M->patches[size_t(p)];
		return {pa.vec[2 * k], pa.vec[2 * k + 1]};
	}
	int newVector(const Point3& at)
	{
		M->vecs[size_t(NextVec)].p = at;
		return NextVec++;
	}
	void setInteriors(int piece, const std::vector<Point3>& at)
	{
		Patch& pa = M->patches[size_t(piece)];
		// Without the automatic flag, computeInteriors leaves the points set here alone. Pieces of
		// an automatic patch skip this method and have theirs computed.
		pa.flags &= ~PATCH_AUTO;
		for (size_t k = 0; k < at.size(); ++k)
			M->vecs[size_t(pa.interior[k])].p = at[k];
	}
	void quadBoth(int p, std::vector<int>& pieces);
	void quadOneWay(int p, bool through02, std::vector<int>& pieces);
	void triangle(int p, std::vector<int>& pieces);
	void textures(int p, const std::vector<int>& pieces, int kind);

	PatchMesh* M;
	FPatchMesh* F;
	std::vector<TRecord> Records;
	int NextVert = 0, NextVec = 0, NextPatch = 0;
	std::vector<int> NextTVert; // per channel, from PATCH_MAP_FIRST
};

void CSubdivide::run(int level, BOOL propagate)
{
	// The counts are taken before anything grows: the new vertices, vectors and patches start at
	// nv, nc and np.
	const int nv = M->numVerts, nc = M->numVecs, ne = M->numEdges, np = M->numPatches;
	if ((level == 0 ? M->edgeSel : M->patchSel).NumberSet() == 0)
		return;
	// The triangle formulas read the lifted nets: made from the mesh as it is, not as stored.
	M->computeAux();
	const size_t edgeCount = static_cast<size_t>(ne), patchCount = static_cast<size_t>(np);
	// esplit and psplit hold what is to be split; eprop and pprop hold what has already passed its
	// split on, so nothing is handled twice.
	std::vector<bool> esplit(edgeCount, false), psplit(patchCount, false), eprop(edgeCount, false),
	    pprop(patchCount, false);
	auto edgeOf = [&](int p, int k) { return M->patches[size_t(p)].edge[k]; };
	auto markEdge = [&](int e)
	{
		if (e >= 0 && e < ne)
			esplit[size_t(e)] = true;
	};
	if (level == 0)
		for (int e = 0; e < ne; ++e)
			esplit[size_t(e)] = M->edgeSel[e] != 0;
	else
		for (int p = 0; p < np; ++p)
			if (M->patchSel[p])
			{
				psplit[size_t(p)] = true;
				for (int k = 0; k < M->patches[size_t(p)].NumCorners(); ++k)
				{
					markEdge(edgeOf(p, k));
					// Marking the edge as already passed on keeps the patch across it out of
					// psplit, so without propagate a neighbour that is not selected stays whole.
					if (!propagate && edgeOf(p, k) >= 0)
						eprop[size_t(edgeOf(p, k))] = true;
				}
			}
	// Each round passes split edges on to their patches and then patches on to further edges. It
	// ends because an edge is handled once at most. Without propagate a single round reaches just
	// the patches beside the edges.
	for (;;)
	{
		bool any = false;
		for (int e = 0; e < ne; ++e)
			if (esplit[size_t(e)] && !eprop[size_t(e)])
			{
				const PatchEdge& edge = M->edges[size_t(e)];
				for (int k = 0; k < edge.patches.Count() && k < 2; ++k)
					if (edge.patches[k] >= 0 && edge.patches[k] < np)
						psplit[size_t(edge.patches[k])] = true;
				eprop[size_t(e)] = true;
				any = true;
			}
		if (!any || !propagate)
			break;
		for (int p = 0; p < np; ++p)
			if (psplit[size_t(p)] && !pprop[size_t(p)])
			{
				const Patch& pa = M->patches[size_t(p)];
				// A triangle is split on all three edges. A quad passes a split on to the opposite
				// edge, edge 0 to edge 2 and edge 3 to edge 1, so a split runs along a strip of
				// quads.
				if (pa.type == PATCH_TRI)
					for (int k = 0; k < 3; ++k)
						markEdge(edgeOf(p, k));
				else
					for (int k = 0; k < 4; ++k)
						if (edgeOf(p, k) >= 0 && esplit[size_t(edgeOf(p, k))])
							markEdge(edgeOf(p, (k + 2) % 4));
				pprop[size_t(p)] = true;
			}
	}

	// Counting. Kinds: 0 triangle, 1 quad both ways, 2 through edges 0 and 2, 3 through 1 and 3.
	std::vector<std::pair<int, int>> splits; // patch, kind
	int newPatches = 0, newVecs = 0, centres = 0;
	const int channels = M->getNumMaps() - PATCH_MAP_FIRST;
	std::vector<int> perChannel(size_t(channels > 0 ? channels : 0), 0);
	int tvertsPerSplit = 0;
	for (int p = 0; p < np; ++p)
	{
		if (!psplit[size_t(p)])
			continue;
		const Patch& pa = M->patches[size_t(p)];
		auto split = [&](int k) { return edgeOf(p, k) >= 0 && esplit[size_t(edgeOf(p, k))]; };
		int kind = 0;
		if (pa.type == PATCH_TRI)
		{
			for (int k = 0; k < 3; ++k)
				markEdge(edgeOf(p, k));
			// Vectors: three inner edges with 2 each make 6, and four pieces with 3 interiors each
			// make 12, so 18. Texture vertices: one per edge middle.
			newPatches += 4, newVecs += 18, tvertsPerSplit = 3;
		}
		else
		{
			// One split edge is enough to cut the quad across. Its opposite edge is then marked as
			// well, because the cut needs a middle at both ends.
			const bool f02 = split(0) || split(2), f13 = split(1) || split(3);
			if (!f02 && !f13)
				continue; // no split edge: nothing to do
			if (f02)
				markEdge(edgeOf(p, 0)), markEdge(edgeOf(p, 2));
			if (f13)
				markEdge(edgeOf(p, 1)), markEdge(edgeOf(p, 3));
			// Both ways takes 4 inner edges of 2 vectors and 4 pieces of 4 interiors, 8 + 16 = 24,
			// plus a centre. One way takes 1 inner edge and 2 pieces, 2 + 8 = 10. The texture
			// vertices are 4 middles and a centre, or 2 middles.
			if (f02 && f13)
				kind = 1, newPatches += 4, newVecs += 24, tvertsPerSplit = 5, ++centres;
			else
				kind = f02 ? 2 : 3, newPatches += 2, newVecs += 10, tvertsPerSplit = 2;
		}
		splits.push_back({p, kind});
		for (int c = 0; c < channels; ++c)
			if (M->getNumMapPatches(c + PATCH_MAP_FIRST) > 0)
				perChannel[size_t(c)] += tvertsPerSplit;
	}
	// Counted only now, because the loop above can still mark edges.
	int splitEdges = 0;
	for (int e = 0; e < ne; ++e)
		splitEdges += esplit[size_t(e)] ? 1 : 0;

	// Growing, once each.
	M->setNumVerts(nv + splitEdges + centres, TRUE);
	if (F)
		F->SetUIVertexSize(M->numVerts);
	NextTVert.assign(size_t(channels > 0 ? channels : 0), 0);
	for (int c = 0; c < channels; ++c)
	{
		// The old count is read before growing and becomes the first free texture vertex of the
		// channel.
		NextTVert[size_t(c)] = M->getNumMapVerts(c + PATCH_MAP_FIRST);
		if (perChannel[size_t(c)])
			M->setNumMapVerts(c + PATCH_MAP_FIRST, NextTVert[size_t(c)] + perChannel[size_t(c)], TRUE);
	}
	// Four vectors for each split edge plus those inside the patches. A lone quad split both ways
	// adds 4 * 4 + 24 = 40.
	M->setNumVecs(nc + 4 * splitEdges + newVecs, TRUE);
	M->setNumPatches(np + newPatches, TRUE);
	// A channel in use needs an entry for each patch, since textures writes to the index of the
	// new patch.
	for (int c = 0; c < channels; ++c)
		if (M->getNumMapPatches(c + PATCH_MAP_FIRST) > 0)
			M->setNumMapPatches(c + PATCH_MAP_FIRST, M->numPatches, TRUE);
	if (F)
		F->SetUIPatchSize(M->numPatches);

	// Split edges: their middles first, then four vectors each.
	Records.assign(size_t(ne), TRecord{});
	for (TRecord& r : Records)
		InitSplitRecord(r.data());
	NextVert = nv;
	NextVec = nc;
	// The middle and its vectors are made once per edge, whichever patches use it. With 9 old
	// vertices and edges 2 and 5 split, the middles are vertices 9 and 10; patch centres take the
	// slots after them.
	for (int e = 0; e < ne; ++e)
	{
		if (!esplit[size_t(e)])
			continue;
		const PatchEdge& edge = M->edges[size_t(e)];
		const std::array<Point3, 5> h =
		    halve(vertAt(M, edge.v1), vecAt(M, edge.vec12), vecAt(M, edge.vec21), vertAt(M, edge.v2));
		const int mid = NextVert++;
		M->verts[size_t(mid)].p = h[2];
		TRecord& r = Records[size_t(e)];
		r[0] = e, r[1] = edge.v1, r[4] = mid, r[7] = edge.v2;
		r[2] = newVector(h[0]);
		r[3] = newVector(h[1]);
		r[5] = newVector(h[3]);
		r[6] = newVector(h[4]);
	}

	// New patches.
	NextPatch = np;
	// Sized after the growth, so it covers the new patches too; their bits stay clear and they
	// survive the deletion.
	BitArray oldSplit(M->numPatches);
	for (const auto& [p, kind] : splits)
	{
		std::vector<int> pieces;
		if (kind == 0)
			triangle(p, pieces);
		else if (kind == 1)
			quadBoth(p, pieces);
		else
			quadOneWay(p, kind == 2, pieces);
		textures(p, pieces, kind);
		oldSplit.Set(p);
	}

	// The old patches go, and whatever only they used.
	BitArray noVerts(M->numVerts);
	// The old patches had to stay until now, because the piece builders and textures read their
	// corners, edges and vectors.
	DeleteMeshParts(M, F, noVerts, oldSplit);
	M->computeInteriors();
	// The links are rebuilt last: half and middle look up Records by the old edge numbers, which
	// must hold until the pieces are done.
	M->buildLinkages(-1);
}

void CSubdivide::quadBoth(int p, std::vector<int>& pieces)
{
	const Patch old = M->patches[size_t(p)];
	const int c = NextVert++;
	M->verts[size_t(c)].p = old.interp(M, 0.5f, 0.5f);
	int m[4];
	for (int k = 0; k < 4; ++k)
		m[k] = middle(p, k);
	// Each call returns the middle of one inner row. row1 lies beside edge 0, row2 beside edge 2,
	// col2 beside edge 1 and col1 beside edge 3. With the edge middles at the ends they are the
	// controls of the two curves crossing at the centre.
	const Point3 row1 = SplitPatchRow(M, p, 7, 0, 1, 2, nullptr, nullptr, nullptr, nullptr);
	const Point3 row2 = SplitPatchRow(M, p, 6, 3, 2, 3, nullptr, nullptr, nullptr, nullptr);
	const Point3 col2 = SplitPatchRow(M, p, 1, 1, 2, 4, nullptr, nullptr, nullptr, nullptr);
	const Point3 col1 = SplitPatchRow(M, p, 0, 0, 3, 5, nullptr, nullptr, nullptr, nullptr);
	const std::array<Point3, 5> c02 = halve(vertAt(M, m[0]), row1, row2, vertAt(M, m[2]));
	const std::array<Point3, 5> c13 = halve(vertAt(M, m[1]), col2, col1, vertAt(M, m[3]));
	// Per middle: (near the middle, near the centre).
	std::pair<int, int> inner[4];
	inner[0].first = newVector(c02[0]);
	inner[0].second = newVector(c02[1]);
	inner[1].first = newVector(c13[0]);
	inner[1].second = newVector(c13[1]);
	// Middles 2 and 3 are at the far end of their curves, so entry 4 is the one near the middle
	// and entry 3 the one near the centre.
	inner[2].first = newVector(c02[4]);
	inner[2].second = newVector(c02[3]);
	inner[3].first = newVector(c13[4]);
	inner[3].second = newVector(c13[3]);
	const int first = NextPatch;
	for (int j = 0; j < 4; ++j)
	{
		// prev is the edge that ends at corner j. Piece 0 runs v[0], m[0], c, m[3]. It goes along
		// inner[prev] from the centre to the middle, hence the swapped pair.
		const int prev = (j + 3) % 4;
		pieces.push_back(
		    addPatch(PATCH_QUAD, {old.v[j], m[j], c, m[prev]},
		             {half(p, j, true), inner[j], {inner[prev].second, inner[prev].first}, half(p, prev, false)}));
	}
	if (!old.IsAuto())
	{
		// The 7 x 7 net of the old patch split both ways.
		const Point3 net4[4][4] = {
		    {vertAt(M, old.v[0]), vecAt(M, old.vec[0]), vecAt(M, old.vec[1]), vertAt(M, old.v[1])},
		    {vecAt(M, old.vec[7]), vecAt(M, old.interior[0]), vecAt(M, old.interior[1]), vecAt(M, old.vec[2])},
		    {vecAt(M, old.vec[6]), vecAt(M, old.interior[3]), vecAt(M, old.interior[2]), vecAt(M, old.vec[3])},
		    {vertAt(M, old.v[3]), vecAt(M, old.vec[5]), vecAt(M, old.vec[4]), vertAt(M, old.v[2])}};
		// The rows are split first, 4 x 4 to 4 x 7, and then the columns, 4 x 7 to 7 x 7.
		// Neighbouring pieces share row or column 3.
		std::array<std::array<Point3, 7>, 4> rows;
		for (int r = 0; r < 4; ++r)
			rows[size_t(r)] = seven(net4[r][0], net4[r][1], net4[r][2], net4[r][3]);
		Point3 net[7][7];
		for (int col = 0; col < 7; ++col)
		{
			const std::array<Point3, 7> s =
			    seven(rows[0][size_t(col)], rows[1][size_t(col)], rows[2][size_t(col)], rows[3][size_t(col)]);
			for (int r = 0; r < 7; ++r)
				net[r][col] = s[size_t(r)];
		}
		// Net positions of the corners, middles and centre; each piece's block.
		const int corner[4][2] = {{0, 0}, {0, 6}, {6, 6}, {6, 0}}, mid[4][2] = {{0, 3}, {3, 6}, {6, 3}, {3, 0}};
		for (int j = 0; j < 4; ++j)
		{
			const int prev = (j + 3) % 4;
			const int at[4][2] = {
			    {corner[j][0], corner[j][1]}, {mid[j][0], mid[j][1]}, {3, 3}, {mid[prev][0], mid[prev][1]}};
			// An interior lies one step from its corner towards the inside of the block. Piece 0
			// covers rows and columns 0 to 3, so its corners (0,0), (0,3), (3,3), (3,0) take
			// (1,1), (1,2), (2,2), (2,1).
			const int r0 = std::min({at[0][0], at[1][0], at[2][0], at[3][0]});
			const int c0 = std::min({at[0][1], at[1][1], at[2][1], at[3][1]});
			std::vector<Point3> interiors;
			for (const auto& rc : at)
				interiors.push_back(net[rc[0] == r0 ? rc[0] + 1 : rc[0] - 1][rc[1] == c0 ? rc[1] + 1 : rc[1] - 1]);
			setInteriors(pieces[size_t(j)], interiors);
		}
	}
	// The pieces occupy four slots in a row from first, in the order of the old corners, so the
	// first index is enough to find them.
	if (F)
		F->Subdivide(p, m[0], m[1], m[2], m[3], c, first, *M);
}

// Cuts the quad between the middles of edges 0 and 2, or of 1 and 3. The two pieces share the new
// inner edge, in opposite directions, and keep the vectors of the edges that are not split.
void CSubdivide::quadOneWay(int p, bool through02, std::vector<int>& pieces)
{
	const Patch old = M->patches[size_t(p)];
	const int first = NextPatch;
	Point3 ab[2], abc[2], bcd[2], cd[2];
	if (through02)
	{
		const int m0 = middle(p, 0), m2 = middle(p, 2);
		const Point3 r1 = SplitPatchRow(M, p, 7, 0, 1, 2, &ab[0], &abc[0], &bcd[0], &cd[0]);
		const Point3 r2 = SplitPatchRow(M, p, 6, 3, 2, 3, &ab[1], &abc[1], &bcd[1], &cd[1]);
		const int near0 = newVector(r1), near2 = newVector(r2);
		pieces.push_back(addPatch(PATCH_QUAD, {old.v[0], m0, m2, old.v[3]},
		                          {half(p, 0, true), {near0, near2}, half(p, 2, false), oldEdge(p, 3)}));
		pieces.push_back(addPatch(PATCH_QUAD, {m0, old.v[1], old.v[2], m2},
		                          {half(p, 0, false), oldEdge(p, 1), half(p, 2, true), {near2, near0}}));
		if (F)
			F->SubdivideV(p, m0, m2, first, *M);
	}
	else
	{
		// The first piece starts at corner 1 here, so that its corners stand to the cut as in the
		// other case and the interiors below fit both.
		const int m1 = middle(p, 1), m3 = middle(p, 3);
		const Point3 c2 = SplitPatchRow(M, p, 1, 1, 2, 4, &ab[0], &abc[0], &bcd[0], &cd[0]);
		const Point3 c1 = SplitPatchRow(M, p, 0, 0, 3, 5, &ab[1], &abc[1], &bcd[1], &cd[1]);
		const int near1 = newVector(c2), near3 = newVector(c1);
		pieces.push_back(addPatch(PATCH_QUAD, {old.v[1], m1, m3, old.v[0]},
		                          {half(p, 1, true), {near1, near3}, half(p, 3, false), oldEdge(p, 0)}));
		pieces.push_back(addPatch(PATCH_QUAD, {m1, old.v[2], old.v[3], m3},
		                          {half(p, 1, false), oldEdge(p, 2), half(p, 3, true), {near3, near1}}));
		if (F)
			F->SubdivideU(p, m1, m3, first, *M);
	}
	if (!old.IsAuto())
	{
		// Index 0 is the row beside the first cut edge and index 1 the row beside the opposite
		// one. The order follows the corners of each piece: out along row 0, back along row 1.
		setInteriors(pieces[0], {ab[0], abc[0], abc[1], ab[1]});
		setInteriors(pieces[1], {bcd[0], cd[0], cd[1], bcd[1]});
	}
}

// Makes three corner pieces and a centre piece, which is pieces[2]. The textures and the interiors
// below depend on that order.
void CSubdivide::triangle(int p, std::vector<int>& pieces)
{
	const Patch old = M->patches[size_t(p)];
	const int m0 = middle(p, 0), m1 = middle(p, 1), m2 = middle(p, 2);
	// The inner edges, each from the three corner points of the old corner across from it.
	auto inner = [&](int from, int corner, int to)
	{
		Point3 q[5];
		q[0] = vertAt(M, from);
		TriCornerPoints(M, p, corner, q[1], q[2], q[3]);
		q[4] = vertAt(M, to);
		Point3 a, b;
		EdgeVectorsFromFivePoints(q, a, b);
		const int na = newVector(a), nb = newVector(b);
		return std::make_pair(na, nb);
	};
	// e01 cuts off corner 1, e12 corner 2 and e20 corner 0. The centre piece uses them as they
	// run; the corner pieces go the other way and swap each pair.
	const std::pair<int, int> e01 = inner(m0, 1, m1), e12 = inner(m1, 2, m2), e20 = inner(m2, 0, m0);
	pieces.push_back(
	    addPatch(PATCH_TRI, {m0, old.v[1], m1}, {half(p, 0, false), half(p, 1, true), {e01.second, e01.first}}));
	pieces.push_back(
	    addPatch(PATCH_TRI, {m1, old.v[2], m2}, {half(p, 1, false), half(p, 2, true), {e12.second, e12.first}}));
	pieces.push_back(addPatch(PATCH_TRI, {m0, m1, m2}, {e01, e12, e20}));
	pieces.push_back(
	    addPatch(PATCH_TRI, {old.v[0], m0, m2}, {half(p, 0, true), {e20.second, e20.first}, half(p, 2, false)}));
	if (!old.IsAuto())
	{
		Point3 c[3][3], centre[3];
		for (int a = 0; a < 3; ++a)
			TriCornerInteriors(M, p, a, c[a][0], c[a][1], c[a][2]);
		TriCentreInteriors(M, p, centre[0], centre[1], centre[2]);
		// Each corner piece: its old corner, the middle leaving it, the middle arriving there.
		setInteriors(pieces[0], {c[1][2], c[1][0], c[1][1]});
		setInteriors(pieces[1], {c[2][2], c[2][0], c[2][1]});
		// The corners are m0, m1, m2, the order in which TriCentreInteriors gives its points, so
		// no reordering is needed.
		setInteriors(pieces[2], {centre[0], centre[1], centre[2]});
		setInteriors(pieces[3], {c[0][0], c[0][1], c[0][2]});
	}
}

// Gives the pieces their texture corners in each channel in use. The order of pieces and corners
// must be that of the builder for the same kind, and the vertices taken must match the number run
// counted.
void CSubdivide::textures(int p, const std::vector<int>& pieces, int kind)
{
	const int channels = int(NextTVert.size());
	for (int ci = 0; ci < channels; ++ci)
	{
		const int c = ci + PATCH_MAP_FIRST;
		if (M->getNumMapPatches(c) == 0 || !M->mapPatches(c))
			continue;
		const TVPatch old = M->mapPatches(c)[p];
		auto mid = [&](int a, int b)
		{
			// Texture middles are made per patch and not shared over an edge, because the
			// neighbour may map the same edge elsewhere. Two split quads side by side get two of
			// them for their common edge.
			const int i = NextTVert[size_t(ci)]++;
			M->mapVerts(c)[i] = (M->mapVerts(c)[old.tv[a]].p + M->mapVerts(c)[old.tv[b]].p) / 2.f;
			return i;
		};
		auto set = [&](int piece, std::initializer_list<int> tv)
		{
			TVPatch t;
			int k = 0;
			for (int v : tv)
				t.tv[k++] = v;
			M->mapPatches(c)[piece] = t;
		};
		if (kind == 1)
		{
			int tm[4];
			for (int k = 0; k < 4; ++k)
				tm[k] = mid(k, (k + 1) % 4);
			// The centre is the plain average of the four corners: (0,0), (1,0), (1,1), (0,1) give
			// (0.5, 0.5).
			const int tc = NextTVert[size_t(ci)]++;
			M->mapVerts(c)[tc] = (M->mapVerts(c)[old.tv[0]].p + M->mapVerts(c)[old.tv[1]].p +
			                      M->mapVerts(c)[old.tv[2]].p + M->mapVerts(c)[old.tv[3]].p) /
			                     4.f;
			for (int j = 0; j < 4; ++j)
				set(pieces[size_t(j)], {old.tv[j], tm[j], tc, tm[(j + 3) % 4]});
		}
		else if (kind == 2)
		{
			const int t0 = mid(0, 1), t2 = mid(2, 3);
			set(pieces[0], {old.tv[0], t0, t2, old.tv[3]});
			set(pieces[1], {t0, old.tv[1], old.tv[2], t2});
		}
		else if (kind == 3)
		{
			// Starts at corner 1, as quadOneWay does for a cut through edges 1 and 3.
			const int t1 = mid(1, 2), t3 = mid(3, 0);
			set(pieces[0], {old.tv[1], t1, t3, old.tv[0]});
			set(pieces[1], {t1, old.tv[2], old.tv[3], t3});
		}
		else
		{
			const int t0 = mid(0, 1), t1 = mid(1, 2), t2 = mid(2, 0);
			set(pieces[0], {t0, old.tv[1], t1});
			set(pieces[1], {t1, old.tv[2], t2});
			set(pieces[2], {t0, t1, t2});
			set(pieces[3], {old.tv[0], t0, t2});
		}
	}
}

} // namespace

// Level 0 splits the selected edges, any other level the selected patches. fpatch may be null. A
// new CSubdivide for each call starts with empty records and cursors at zero.
void SubdivideSelected(int level, BOOL propagate, PatchMesh* patch, FPatchMesh* fpatch)
{
	CSubdivide(patch, fpatch).run(level, propagate);
}
