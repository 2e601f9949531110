// Particle schemes: the first byte picks a scheme of the template (a gradient or a blender of
// each value type, the two colour blenders) or a registered scheme of one value type held
// through a polymorphic pointer (operator trees, memories, curves, spinners...); the rest is its
// record, read, written back and read again, then evaluated over a few particles and, for
// schemes with memory, told of births and deaths.
#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/ps_attrib_maker_template.h"
#include "vyx/3d/ps_color.h"
#include "vyx/3d/ps_float.h"
#include "vyx/3d/ps_int.h"
#include "vyx/3d/ps_plane_basis_maker.h"
#include "vyx/3d/register_3d.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VYXFUZZ;

namespace
{

// Gives the scheme template a class name and a clone, so that it can be made as a plain object.
// The default constructor matters: exercise makes its schemes empty and lets serial fill them. The
// caller owns what clone returns.
template <class T, class F> class CFuzzScheme : public CPSAttribMakerT<T, F>
{
public:
	CFuzzScheme() : CPSAttribMakerT<T, F>(1.f) {}
	std::string getClassName() override { return "CFuzzScheme"; }
	CPSAttribMakerBase* clone() const override { return new CFuzzScheme(*this); }
};

// The same wrapper over the colour base class, which takes only the functor as its parameter.
template <class F> class CFuzzColorScheme : public CPSAttribMakerRGBA<F>
{
public:
	CFuzzColorScheme() : CPSAttribMakerRGBA<F>(1.f) {}
	std::string getClassName() override { return "CFuzzColorScheme"; }
	CPSAttribMakerBase* clone() const override { return new CFuzzColorScheme(*this); }
};

// The length is passed explicitly, so zero bytes inside a record do not cut the string short.
std::string bytesOf(const CMemStream& s)
{
	return std::string(reinterpret_cast<const char*>(s.buffer()), s.length());
}

// Returns the bare record without the reader's number, so exercise can compare two of these and
// addSeed can put the number in front.
template <class T> std::string writeScheme(CPSAttribMaker<T>& scheme)
{
	CMemStream s;
	scheme.serial(s);
	return bytesOf(s);
}

// Fills a scheme that already exists. If the bytes do not make a record, the exception of serial
// goes on to the caller.
template <class T> void readScheme(CPSAttribMaker<T>& scheme, const std::string& bytes)
{
	CMemStream s(true);
	s.fillFrom(reinterpret_cast<const uint8*>(bytes.data()), uint32(bytes.size()));
	scheme.serial(s);
}

// Evaluates a scheme over a located of three particles in every batch form.
template <class T> void evaluate(CPSAttribMaker<T>& scheme)
{
	// The scheme is given a real located in a real system, as its input may come from a particle's
	// date, speed or distance, or from the user parameters of the system.
	CParticleSystem ps;
	CMatrix sys;
	ps.setSysMat(&sys);
	auto* loc = new CPSLocated;
	ps.attach(loc);
	loc->resize(4);
	for (int k = 0; k < 3; ++k)
		loc->newElement(CVector(float(k), 1, 0), CVector(0, 0, 1));
	// A scheme with memory keeps its own entry per particle and must be told of them before it is
	// evaluated. Four births and the removal of the last, index 3, leave three entries, to match
	// the three particles of the located.
	if (scheme.hasMemory())
	{
		CPSEmitterState state;
		state.EmitterLocated = loc;
		scheme.resize(4, 0);
		for (int k = 0; k < 4; ++k)
			scheme.newElement(state);
		scheme.deleteElement(3);
	}
	// The largest batch sets the size: make4 writes four values for each of 3 particles, which is
	// 12. makeN below needs 2 times 3, which is 6.
	T values[12];
	scheme.setColorType(CVertexBuffer::VertexColorBGRA);
	scheme.make(loc, 0, values, sizeof(T), 3);
	scheme.make(loc, 0, values, sizeof(T), 3, true);
	// Starting at particle 1 and asking for two values ends on particle 2, the last one.
	scheme.make(loc, 1, values, sizeof(T), 2, false, 0x8000);
	scheme.make4(loc, 0, values, sizeof(T), 3);
	scheme.makeN(loc, 0, values, sizeof(T), 2, 3, 0x18000);
	scheme.get(loc, 2);
	scheme.getMinValue();
	scheme.getMaxValue();
	// The matrix is declared after the system, so it is destroyed first. Clearing the pointer
	// keeps the system from holding the address of a dead matrix while it is destroyed itself.
	ps.setSysMat(nullptr);
}

// A plane-basis gradient keeps its keys' normals through a round trip, not their turn in the plane
// (each is rebuilt from its normal), so its bytes may change in the last bits: it must read back.
template <class S, bool ExactRoundTrip = true> void exercise(const uint8_t* data, size_t size)
{
	// The input is not compared with the first output, since it may carry bytes past the end of
	// the record. The first output is the reference: reading it and writing it again must give the
	// same bytes.
	S scheme;
	readScheme(scheme, std::string(reinterpret_cast<const char*>(data), size));
	const std::string first = writeScheme(scheme);
	S again;
	readScheme(again, first);
	// With ExactRoundTrip false the second write is skipped, but the second read above has already
	// run, so output that cannot be read back still throws.
	if (ExactRoundTrip && writeScheme(again) != first)
		throw std::logic_error("particle scheme changed in a round trip");
	evaluate(scheme);
	scheme.getFromInput(0.75f);
}

// Schemes held through a polymorphic pointer need their classes registered. The static makes this
// happen once, however many inputs are read.
void setUp()
{
	static const bool done = []
	{
		registerSerial3d();
		return true;
	}();
	(void)done;
}

// The pointer is passed by value, so serialScheme works on a local copy and the caller keeps both
// its pointer and the ownership.
template <class T> std::string writePointer(CPSAttribMaker<T>* scheme)
{
	CMemStream s;
	serialScheme(s, scheme);
	return bytesOf(s);
}

// The pointer starts null and is handed to the unique_ptr once the read has succeeded, so the
// caller owns the whole tree.
template <class T> std::unique_ptr<CPSAttribMaker<T>> readPointer(const std::string& bytes)
{
	CMemStream s(true);
	s.fillFrom(reinterpret_cast<const uint8*>(bytes.data()), uint32(bytes.size()));
	CPSAttribMaker<T>* scheme = nullptr;
	serialScheme(s, scheme);
	return std::unique_ptr<CPSAttribMaker<T>>(scheme);
}

// A registered plane-basis scheme may hold a plane-basis gradient (in a memory or an operator):
// then it must read back, its bytes may change as the gradient's do; any other comes back exact.
template <class T> void exerciseRegistered(const uint8_t* data, size_t size)
{
	setUp();
	std::unique_ptr<CPSAttribMaker<T>> scheme = readPointer<T>(std::string(reinterpret_cast<const char*>(data), size));
	// A record may hold a null pointer; there is then nothing to compare or evaluate.
	if (!scheme)
		return;
	const std::string first = writePointer(scheme.get());
	const std::unique_ptr<CPSAttribMaker<T>> again = readPointer<T>(first);
	// The class name is looked for as text in the written bytes, which finds a gradient at any
	// depth of the tree. Renaming that class means changing this string too.
	const bool exact = first.find("CPSPlaneBasisGradient") == std::string::npos;
	if (exact && writePointer(again.get()) != first)
		throw std::logic_error("registered particle scheme changed in a round trip");
	// The copy is not evaluated. It is there to run clone over the whole tree, and to be destroyed
	// apart from the original when the function ends.
	std::unique_ptr<CPSAttribMakerBase> copy(scheme->clone());
	evaluate(*scheme);
}

using TRead = void (*)(const uint8_t*, size_t);
// The position in this table is the number in the first byte of a seed: 0 to 4 are gradients, 5 to
// 10 blenders, 11 to 15 registered schemes. Inserting or moving an entry changes what the existing
// inputs mean and the numbers writeSeeds must use. Only entry 3, the plane-basis gradient, turns
// the exact comparison off.
const TRead Readers[] = {
    exercise<CFuzzScheme<float, CPSValueGradientFunc<float>>>,
    exercise<CFuzzScheme<sint32, CPSValueGradientFunc<sint32>>>,
    exercise<CFuzzScheme<uint32, CPSValueGradientFunc<uint32>>>,
    exercise<CFuzzScheme<CPlaneBasis, CPSValueGradientFunc<CPlaneBasis>>, false>,
    exercise<CFuzzColorScheme<CPSValueGradientFuncRGBA>>,
    exercise<CFuzzScheme<float, CPSValueBlendFunc<float>>>,
    exercise<CFuzzScheme<sint32, CPSValueBlendFunc<sint32>>>,
    exercise<CFuzzScheme<uint32, CPSValueBlendFunc<uint32>>>,
    exercise<CFuzzScheme<CPlaneBasis, CPSValueBlendFunc<CPlaneBasis>>>,
    exercise<CFuzzColorScheme<CPSValueBlendFuncRGBA>>,
    exercise<CFuzzColorScheme<CPSValueBlendSampleFuncRGBA>>,
    exerciseRegistered<float>,
    exerciseRegistered<sint32>,
    exerciseRegistered<uint32>,
    exerciseRegistered<CRGBA>,
    exerciseRegistered<CPlaneBasis>,
};
// Counted from the table, now 16, so it follows when an entry is added.
constexpr size_t NbReaders = sizeof(Readers) / sizeof(Readers[0]);

void read(const uint8_t* data, size_t size)
{
	if (size == 0)
		throw EStream("particle scheme: empty input");
	// The remainder keeps the index inside the table for any byte: 19 % 16 picks reader 3. The
	// reader gets the bytes after the first, which may be none.
	Readers[data[0] % NbReaders](data + 1, size - 1);
}

// The seed: the reader's number, then the scheme's record as its writer makes it.
template <class T>
void addSeed(CFuzzSeeds& seeds, uint8 which, CPSAttribMaker<T>& scheme, const CPSInputSource& input, bool clamp)
{
	// The settings go into the caller's scheme before it is written, so they are part of the
	// record.
	scheme.setInput(input);
	scheme.setNbCycles(2.f);
	scheme.setClamping(clamp);
	seeds.add(std::string(1, char(which)) + writeScheme(scheme));
}

template <class T>
void addGradient(CFuzzSeeds& seeds, uint8 which, std::vector<T> keys, uint32 stages, const CPSInputSource& input)
{
	// The scheme must be of the same type as the one the reader at this number makes. Gradients
	// are written without clamping and the blenders of addBlender with it, so the seeds hold both
	// settings.
	CFuzzScheme<T, CPSValueGradientFunc<T>> scheme;
	scheme.getFunctor().setValues(keys.data(), uint32(keys.size()), stages);
	addSeed(seeds, which, scheme, input, false);
}

template <class T> void addBlender(CFuzzSeeds& seeds, uint8 which, T a, T b, const CPSInputSource& input)
{
	CFuzzScheme<T, CPSValueBlendFunc<T>> scheme;
	scheme.getFunctor().setValues(a, b);
	addSeed(seeds, which, scheme, input, true);
}

// Takes ownership of the scheme, which lets the callers pass a new tree directly. It is freed on
// return, after its bytes are in the seed.
template <class T> void addRegistered(CFuzzSeeds& seeds, uint8 which, CPSAttribMaker<T>* scheme)
{
	std::unique_ptr<CPSAttribMaker<T>> owned(scheme);
	seeds.add(std::string(1, char(which)) + writePointer(scheme));
}

// Returns the concrete operator, so a call can stand as an argument of another and build a tree
// from the inside out. The arguments are handed over to the operator and not freed here.
template <class Op, class T> Op* makeOp(TPSBinOp op, CPSAttribMaker<T>* a, CPSAttribMaker<T>* b)
{
	auto* m = new Op;
	m->setOp(op);
	m->setArg(0, a);
	m->setArg(1, b);
	return m;
}

// Wraps a source scheme in a memory of the matching value type, ready to be an argument of makeOp.
template <class Memory, class T> Memory* makeMemory(CPSAttribMaker<T>* source)
{
	auto* m = new Memory;
	m->setScheme(source);
	return m;
}

void writeRegisteredSeeds(CFuzzSeeds& seeds)
{
	setUp();
	using P = CPSFloatCurveFunctor::CCtrlPoint;
	auto* curve = new CPSFloatCurve;
	curve->getFunctor().setNumSamples(8);
	curve->getFunctor().addCtrlPoint(P(0.f, 1.f));
	curve->getFunctor().addCtrlPoint(P(0.5f, 3.f));
	curve->getFunctor().addCtrlPoint(P(1.f, 0.f));
	const float keys[] = {1.f, 2.f, 0.5f};
	// The tree is the curve plus the product of a remembered gradient and a blender, so one seed
	// covers an operator inside an operator and a memory.
	addRegistered<float>(
	    seeds, 11,
	    makeOp<CPSFloatBinOp, float>(
	        CPSBinOp::add, curve,
	        makeOp<CPSFloatBinOp, float>(CPSBinOp::modulate,
	                                     makeMemory<CPSFloatMemory, float>(new CPSFloatGradient(keys, 3, 4)),
	                                     new CPSFloatBlender)));
	addRegistered<sint32>(seeds, 12,
	                      makeOp<CPSIntBinOp, sint32>(CPSBinOp::subtract, new CPSIntGradient,
	                                                  makeMemory<CPSIntMemory, sint32>(new CPSIntBlender(-5, 5))));
	addRegistered<uint32>(seeds, 13,
	                      makeOp<CPSUIntBinOp, uint32>(CPSBinOp::selectArg2, new CPSUIntBlender,
	                                                   makeMemory<CPSUIntMemory, uint32>(new CPSUIntGradient)));
	const CRGBA colours[] = {CRGBA(255, 0, 0, 255), CRGBA(0, 255, 0, 128), CRGBA(0, 0, 255, 0)};
	addRegistered<CRGBA>(seeds, 14,
	                     makeOp<CPSColorBinOp, CRGBA>(CPSBinOp::modulate, new CPSColorGradient(colours, 3, 4),
	                                                  makeMemory<CPSColorMemory, CRGBA>(new CPSColorBlender)));
	// A second seed for reader 14, this time a single scheme with no operator around it.
	addRegistered<CRGBA>(seeds, 14, new CPSColorBlenderExact(CRGBA(10, 20, 30, 40), CRGBA(200, 100, 50, 25)));
	auto* spinner = new CPSBasisSpinner;
	spinner->getFunctor().setNumSamples(16);
	spinner->getFunctor().setAxis(CVector(1, 1, 0));
	auto* follow = new CPSPlaneBasisFollowSpeed;
	follow->setProjectionPlane(CPSPlaneBasisFollowSpeed::ProjectXZ);
	// No gradient is in this tree, so exerciseRegistered compares its bytes exactly. The next seed
	// holds one inside a memory, and is only read back.
	addRegistered<CPlaneBasis>(seeds, 15, makeOp<CPSPlaneBasisBinOp, CPlaneBasis>(CPSBinOp::modulate, spinner, follow));
	addRegistered<CPlaneBasis>(
	    seeds, 15,
	    makeOp<CPSPlaneBasisBinOp, CPlaneBasis>(CPSBinOp::selectArg1,
	                                            makeMemory<CPSPlaneBasisMemory, CPlaneBasis>(new CPSPlaneBasisGradient),
	                                            new CPSPlaneBasisBlender));
}

// The four inputs are spread over the value types, so the seeds hold more than one kind of input
// source.
void writeSeeds(CFuzzSeeds& seeds)
{
	const CPSInputSource date{CPSInputSource::InputDate, 0}, user{CPSInputSource::InputUserParam, 3},
	    speed{CPSInputSource::InputSpeed, 0}, lod{CPSInputSource::InputClampedSquareLOD, 0};
	addGradient<float>(seeds, 0, {0.f, 1.f, 0.5f}, 4, date);
	addGradient<sint32>(seeds, 1, {-5, 10}, 10, user);
	// The upper key is beyond the range of a signed 32-bit integer, whose largest value is
	// 2147483647.
	addGradient<uint32>(seeds, 2, {0u, 4000000000u}, 3, speed);
	addGradient<CPlaneBasis>(seeds, 3, {CPlaneBasis(CVector(0, 0, 1)), CPlaneBasis(CVector(1, 0, 0))}, 2, lod);
	{
		CFuzzColorScheme<CPSValueGradientFuncRGBA> scheme;
		const CRGBA keys[] = {CRGBA(255, 0, 0, 255), CRGBA(0, 255, 0, 128), CRGBA(0, 0, 255, 0)};
		scheme.getFunctor().setValues(keys, 3, 8);
		addSeed(seeds, 4, scheme, user, false);
	}
	addBlender<float>(seeds, 5, 2.f, 10.f, date);
	addBlender<sint32>(seeds, 6, -3, 30, speed);
	// The bounds go down, from 7 to 0, in an unsigned type, where the difference taken as second
	// minus first would wrap.
	addBlender<uint32>(seeds, 7, 7u, 0u, lod);
	addBlender<CPlaneBasis>(seeds, 8, CPlaneBasis(CVector(0, 1, 0)), CPlaneBasis(CVector(0, 0, 1)), date);
	{
		CFuzzColorScheme<CPSValueBlendFuncRGBA> scheme;
		scheme.getFunctor().setValues(CRGBA(255, 255, 255, 255), CRGBA(0, 0, 0, 255));
		// Unlike the blenders made by addBlender, this one is written without clamping.
		addSeed(seeds, 9, scheme, date, false);
	}
	{
		CFuzzColorScheme<CPSValueBlendSampleFuncRGBA> scheme;
		scheme.getFunctor().setValues(CRGBA(10, 20, 30, 40), CRGBA(200, 100, 50, 25));
		addSeed(seeds, 10, scheme, user, true);
	}
	writeRegisteredSeeds(seeds);
}

const CFuzzTarget target("ps_scheme", read, writeSeeds);

} // namespace
