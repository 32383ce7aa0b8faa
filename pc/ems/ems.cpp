// The int 67h expanded memory manager: handles, logical pages in host storage,
// the page frame at E000h and the driver header with its device name.
#include "pc/ems/ems.h"

#include <algorithm>
#include <functional>

namespace pc {

namespace {

// Status codes returned in AH.
constexpr uint8_t kOk = 0x00;
constexpr uint8_t kBadHandle = 0x83;
constexpr uint8_t kBadFunction = 0x84;
constexpr uint8_t kNoHandles = 0x85;
constexpr uint8_t kContextError = 0x86;    // release while a saved map exists
constexpr uint8_t kMoreThanTotal = 0x87;
constexpr uint8_t kMoreThanFree = 0x88;
constexpr uint8_t kZeroPages = 0x89;
constexpr uint8_t kBadLogical = 0x8A;
constexpr uint8_t kBadPhysical = 0x8B;
constexpr uint8_t kAlreadySaved = 0x8D;
constexpr uint8_t kNothingSaved = 0x8E;
constexpr uint8_t kBadSubfunction = 0x8F;
constexpr uint8_t kNameExists = 0xA1;
constexpr uint8_t kBadMapArray = 0xA3;

constexpr uint8_t kVersion = 0x40;  // LIM 4.0
// Bytes of the page map that functions 4Eh get and set: per physical page the
// handle and the logical page (FFFFh, 0 when unmapped).
constexpr uint8_t kMapBytes = 4 * Ems::kFramePages;

constexpr char kDeviceName[8] = {'E', 'M', 'M', 'X', 'X', 'X', 'X', '0'};
constexpr uint16_t kRetfOffset = 0x12;

}  // namespace

Ems::Ems(Machine& m, uint32_t kilobytes) : m_(m) {
  uint32_t pages = std::min(kilobytes / 16, kMaxPages);
  store_.resize(pages);
  free_.reserve(pages);
  for (uint32_t p = pages; p-- > 0;) free_.push_back(static_cast<uint16_t>(p));
  handles_[0].used = true;  // the system handle, with no pages
}

Ems::~Ems() {
  // The frame must not keep pointing into storage that goes away.
  for (int p = 0; p < kFramePages; ++p)
    if (frame_[static_cast<size_t>(p)].handle != kNone) Unmap(p);
  if (!entry_.IsNull()) m_.RemoveHandler(entry_);
}

void Ems::Install() {
  entry_ = m_.AddHandler("int 67h expanded memory", [this](Regs& r) { Service(r); });
  // A character-device header: no next driver, strategy and interrupt entries
  // at a RETF, the name at offset 0Ah. It lies in ROM: write the RAM behind it.
  uint8_t* hdr = m_.Mem().Ram() + (uint32_t(kDriverSeg) << 4);
  const uint8_t head[10] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x80,
                            Lo(kRetfOffset), Hi(kRetfOffset), Lo(kRetfOffset), Hi(kRetfOffset)};
  std::copy(std::begin(head), std::end(head), hdr);
  std::copy(std::begin(kDeviceName), std::end(kDeviceName), hdr + 0x0A);
  hdr[kRetfOffset] = 0xCB;
  // The vector names the handler's slot through the driver's own segment.
  uint32_t off = entry_.Linear() - (uint32_t(kDriverSeg) << 4);
  m_.SetVector(0x67, FarPtr(kDriverSeg, static_cast<uint16_t>(off)));
}

uint8_t* Ems::Storage(uint16_t page) {
  auto& s = store_[page];
  if (!s) s = std::make_unique<uint8_t[]>(kPageBytes);  // zeroed
  return s.get();
}

void Ems::MapStorage(int physical) {
  const Mapping& mp = frame_[static_cast<size_t>(physical)];
  uint16_t page = handles_[mp.handle].pages[mp.page];
  uint32_t linear = (uint32_t(kFrameSeg) << 4) + uint32_t(physical) * kPageBytes;
  m_.Mem().MapDirect(linear, kPageBytes, Storage(page), true);
}

void Ems::Unmap(int physical) {
  frame_[static_cast<size_t>(physical)] = Mapping{};
  m_.Mem().MapRam((uint32_t(kFrameSeg) << 4) + uint32_t(physical) * kPageBytes, kPageBytes);
}

uint8_t Ems::Map(int physical, uint16_t logical, uint16_t handle) {
  if (!ValidHandle(handle)) return kBadHandle;
  if (physical < 0 || physical >= kFramePages) return kBadPhysical;
  if (logical == kNone) {
    Unmap(physical);
    return kOk;
  }
  if (logical >= handles_[handle].pages.size()) return kBadLogical;
  frame_[static_cast<size_t>(physical)] = Mapping{handle, logical};
  MapStorage(physical);
  return kOk;
}

uint8_t Ems::Allocate(uint16_t pages, bool allowZero, uint16_t& handle) {
  if (pages == 0 && !allowZero) return kZeroPages;
  if (pages > TotalPages()) return kMoreThanTotal;
  if (pages > FreePages()) return kMoreThanFree;
  uint16_t h = 1;
  while (h < kMaxHandles && handles_[h].used) ++h;
  if (h == kMaxHandles) return kNoHandles;
  Handle& hd = handles_[h];
  hd = Handle{};
  hd.used = true;
  for (uint16_t i = 0; i < pages; ++i) {
    hd.pages.push_back(free_.back());
    free_.pop_back();
  }
  handle = h;
  return kOk;
}

void Ems::ReleasePages(uint16_t handle) {
  for (int p = 0; p < kFramePages; ++p)
    if (frame_[static_cast<size_t>(p)].handle == handle) Unmap(p);
  Handle& hd = handles_[handle];
  free_.insert(free_.end(), hd.pages.begin(), hd.pages.end());
  std::sort(free_.begin(), free_.end(), std::greater<>());
  hd.pages.clear();
}

uint8_t Ems::Resize(uint16_t handle, uint16_t pages) {
  if (!ValidHandle(handle)) return kBadHandle;
  Handle& hd = handles_[handle];
  if (pages > TotalPages()) return kMoreThanTotal;
  if (pages > hd.pages.size()) {
    size_t more = pages - hd.pages.size();
    if (more > free_.size()) return kMoreThanFree;
    for (size_t i = 0; i < more; ++i) {
      hd.pages.push_back(free_.back());
      free_.pop_back();
    }
    return kOk;
  }
  for (int p = 0; p < kFramePages; ++p) {
    const Mapping& mp = frame_[static_cast<size_t>(p)];
    if (mp.handle == handle && mp.page >= pages) Unmap(p);
  }
  free_.insert(free_.end(), hd.pages.begin() + pages, hd.pages.end());
  std::sort(free_.begin(), free_.end(), std::greater<>());
  hd.pages.resize(pages);
  return kOk;
}

uint8_t Ems::SetFrameMap(const FrameMap& map) {
  for (const Mapping& mp : map)
    if (mp.handle != kNone && (!ValidHandle(mp.handle) || mp.page >= handles_[mp.handle].pages.size()))
      return kBadMapArray;
  for (int p = 0; p < kFramePages; ++p) {
    const Mapping& mp = map[static_cast<size_t>(p)];
    if (mp.handle == kNone) {
      Unmap(p);
    } else {
      frame_[static_cast<size_t>(p)] = mp;
      MapStorage(p);
    }
  }
  return kOk;
}

void Ems::Service(Regs& r) {
  Memory& mem = m_.Mem();
  uint8_t status = kOk;
  auto readMap = [&mem](FarPtr at) {
    FrameMap map{};
    for (size_t p = 0; p < map.size(); ++p) {
      map[p].handle = mem.Read16(at + uint32_t(4 * p));
      map[p].page = mem.Read16(at + uint32_t(4 * p + 2));
    }
    return map;
  };
  auto writeMap = [&mem](FarPtr at, const FrameMap& map) {
    for (size_t p = 0; p < map.size(); ++p) {
      mem.Write16(at + uint32_t(4 * p), map[p].handle);
      mem.Write16(at + uint32_t(4 * p + 2), map[p].handle == kNone ? uint16_t{0} : map[p].page);
    }
  };

  switch (r.AH()) {
    case 0x40:  // status
      break;
    case 0x41:  // page frame segment
      r.SetBX(kFrameSeg);
      break;
    case 0x42:  // free and total pages
      r.SetBX(FreePages());
      r.SetDX(TotalPages());
      break;
    case 0x43: {  // allocate BX pages to a new handle (DX)
      uint16_t h = 0;
      status = Allocate(r.BX(), false, h);
      if (status == kOk) r.SetDX(h);
      break;
    }
    case 0x44:  // map logical page BX of handle DX at physical page AL (FFFFh unmaps)
      status = Map(r.AL(), r.BX(), r.DX());
      break;
    case 0x45: {  // release handle DX and its pages
      uint16_t h = r.DX();
      if (!ValidHandle(h)) {
        status = kBadHandle;
      } else if (handles_[h].saved) {
        status = kContextError;
      } else {
        ReleasePages(h);
        // Handle 0 stays, as the system's own.
        if (h != 0) handles_[h] = Handle{};
      }
      break;
    }
    case 0x46:  // version
      r.SetAL(kVersion);
      break;
    case 0x47: {  // save the frame map for handle DX
      uint16_t h = r.DX();
      if (!ValidHandle(h)) {
        status = kBadHandle;
      } else if (handles_[h].saved) {
        status = kAlreadySaved;
      } else {
        handles_[h].saved = true;
        handles_[h].savedMap = frame_;
      }
      break;
    }
    case 0x48: {  // restore the frame map saved for handle DX
      uint16_t h = r.DX();
      if (!ValidHandle(h)) {
        status = kBadHandle;
      } else if (!handles_[h].saved) {
        status = kNothingSaved;
      } else {
        FrameMap map = handles_[h].savedMap;
        // Pages released since the save come back unmapped.
        for (Mapping& mp : map)
          if (mp.handle != kNone && (!ValidHandle(mp.handle) || mp.page >= handles_[mp.handle].pages.size()))
            mp = Mapping{};
        SetFrameMap(map);
        handles_[h].saved = false;
      }
      break;
    }
    case 0x4B: {  // number of open handles
      auto n = std::count_if(handles_.begin(), handles_.end(), [](const Handle& hd) { return hd.used; });
      r.SetBX(static_cast<uint16_t>(n));
      break;
    }
    case 0x4C:  // pages of handle DX
      if (!ValidHandle(r.DX())) status = kBadHandle;
      else r.SetBX(static_cast<uint16_t>(handles_[r.DX()].pages.size()));
      break;
    case 0x4D: {  // every open handle and its pages to ES:DI
      FarPtr out(r.es, r.DI());
      uint16_t n = 0;
      for (uint16_t h = 0; h < kMaxHandles; ++h) {
        if (!handles_[h].used) continue;
        mem.Write16(out + uint32_t(4 * n), h);
        mem.Write16(out + uint32_t(4 * n + 2), static_cast<uint16_t>(handles_[h].pages.size()));
        ++n;
      }
      r.SetBX(n);
      break;
    }
    case 0x4E:  // page map: 00h get to ES:DI, 01h set from DS:SI, 02h both, 03h size
      switch (r.AL()) {
        case 0x00: writeMap(FarPtr(r.es, r.DI()), frame_); break;
        case 0x01: status = SetFrameMap(readMap(FarPtr(r.ds, r.SI()))); break;
        case 0x02: {
          FrameMap next = readMap(FarPtr(r.ds, r.SI()));
          writeMap(FarPtr(r.es, r.DI()), frame_);
          status = SetFrameMap(next);
          break;
        }
        case 0x03: r.SetAL(kMapBytes); break;
        default: status = kBadSubfunction; break;
      }
      break;
    case 0x50: {  // map CX pages from DS:SI {logical, physical page (00h) or segment (01h)}
      if (r.AL() > 1) {
        status = kBadSubfunction;
        break;
      }
      FarPtr in(r.ds, r.SI());
      for (uint16_t i = 0; i < r.CX() && status == kOk; ++i) {
        uint16_t logical = mem.Read16(in + uint32_t(4 * i));
        uint16_t where = mem.Read16(in + uint32_t(4 * i + 2));
        int physical = where;
        if (r.AL() == 1) {
          uint16_t rel = static_cast<uint16_t>(where - kFrameSeg);
          physical = rel % 0x400 == 0 ? rel / 0x400 : kFramePages;
        }
        status = Map(physical, logical, r.DX());
      }
      break;
    }
    case 0x51:  // reallocate handle DX to BX pages
      status = Resize(r.DX(), r.BX());
      if (ValidHandle(r.DX())) r.SetBX(static_cast<uint16_t>(handles_[r.DX()].pages.size()));
      break;
    case 0x53: {  // handle name: 00h get to ES:DI, 01h set from DS:SI
      uint16_t h = r.DX();
      if (r.AL() > 1) {
        status = kBadSubfunction;
      } else if (!ValidHandle(h)) {
        status = kBadHandle;
      } else if (r.AL() == 0) {
        mem.WriteBlock(FarPtr(r.es, r.DI()), handles_[h].name.data(), 8);
      } else {
        std::array<uint8_t, 8> name{};
        mem.ReadBlock(FarPtr(r.ds, r.SI()), name.data(), 8);
        bool blank = std::all_of(name.begin(), name.end(), [](uint8_t c) { return c == 0; });
        for (uint16_t o = 0; o < kMaxHandles && !blank; ++o)
          if (o != h && handles_[o].used && handles_[o].name == name) status = kNameExists;
        if (status == kOk) handles_[h].name = name;
      }
      break;
    }
    case 0x58:  // mappable physical pages: 00h {segment, number} to ES:DI, 01h count; CX = 4
      if (r.AL() > 1) {
        status = kBadSubfunction;
        break;
      }
      if (r.AL() == 0)
        for (uint16_t p = 0; p < kFramePages; ++p) {
          mem.Write16(FarPtr(r.es, r.DI()) + uint32_t(4 * p), static_cast<uint16_t>(kFrameSeg + 0x400 * p));
          mem.Write16(FarPtr(r.es, r.DI()) + uint32_t(4 * p + 2), p);
        }
      r.SetCX(kFramePages);
      break;
    case 0x5A: {  // allocate standard (00h) or raw (01h) pages; 0 pages allowed
      if (r.AL() > 1) {
        status = kBadSubfunction;
        break;
      }
      uint16_t h = 0;
      status = Allocate(r.BX(), true, h);
      if (status == kOk) r.SetDX(h);
      break;
    }
    default:
      status = kBadFunction;
      break;
  }
  r.SetAH(status);
}

}  // namespace pc
