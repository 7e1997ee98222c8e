// INT 21h file and directory functions over the DOS file services.
//
// Registers carry real-mode segment:offset pointers (the DPMI 0300h record
// and DOS programs); a failed call sets the carry flag with the DOS error in
// AX, a successful one clears it.
#include <cstring>
#include <string>

#include "platform/dos/drives.h"
#include "platform/dos/dta.h"
#include "platform/dos/errors.h"
#include "platform/dos/files.h"
#include "platform/dos/interrupts.h"
#include "platform/dos/realmode.h"
#include "platform/pc/pc.h"

namespace pcv::dos {

namespace {

// The bytes from seg:off, `len` of them, within the segment; nullptr when
// they do not fit.
uint8_t* Bytes(uint16_t seg, uint16_t off, uint32_t len) { return RealModeBytes(seg, off, len); }

// An ASCIIZ name at seg:off; DOS looks at no more than 128 bytes.
std::string Name(uint16_t seg, uint16_t off) { return RealModeString(seg, off, 128); }

void Ok(RealModeRegs& r) { r.setCarry(false); }
void Fail(RealModeRegs& r, uint16_t err) {
  r.setAx(err);
  r.setCarry(true);
}
// `err` by reference: it is read after the call in the argument list has run.
void Done(RealModeRegs& r, bool ok, const uint16_t& err) { ok ? Ok(r) : Fail(r, err); }

void OpenResult(RealModeRegs& r, int h, const uint16_t& err) {
  if (h < 0) return Fail(r, err);
  r.setAx(static_cast<uint16_t>(h));
  Ok(r);
}

// The find record in the DTA; nullptr when there is no DTA to write.
uint8_t* FindRecord() { return CurrentDtaBytes(findrec::kRecordSize); }

void Ioctl(RealModeRegs& r) {
  uint16_t err = kErrNone;
  uint8_t sub = r.al();
  if (sub == 0x08 || sub == 0x09) {
    int drive = (r.ebx & 0xFF) == 0 ? CurrentDrive() : int(r.ebx & 0xFF) - 1;
    if (!DriveExists(drive)) return Fail(r, kErrInvalidDrive);
    if (sub == 0x08) r.setAx(DriveFixed(drive) ? 1 : 0);
    else r.setDx(0);  // a local drive
    return Ok(r);
  }
  auto f = FileOfHandle(r.bx());
  if (!f) return Fail(r, kErrInvalidHandle);
  switch (sub) {
    case 0x00:
      r.setDx(f->deviceInfo());
      r.setAx(f->deviceInfo());
      return Ok(r);
    case 0x01:
      return Done(r, f->setDeviceInfo(r.dx(), &err), err);
    case 0x02:
    case 0x03: {
      const uint32_t room = RealModeRoom(r.ds, r.dx(), 0x10000u - r.dx());
      uint8_t* buf = Bytes(r.ds, r.dx(), room);
      if (!buf) return Fail(r, kErrInvalidData);
      int32_t n = sub == 0x02 ? f->ioctlRead(buf, room, r.cx(), &err)
                              : f->ioctlWrite(buf, room, r.cx(), &err);
      if (n < 0) return Fail(r, err);
      r.setAx(static_cast<uint16_t>(n));
      return Ok(r);
    }
    case 0x06:
      r.setAl(f->inputStatus());
      return Ok(r);
    case 0x07:
      r.setAl(f->outputStatus());
      return Ok(r);
    case 0x0A:
      r.setDx(0);
      return Ok(r);
    default:
      return Fail(r, kErrInvalidFunction);
  }
}

// 6Ch: BL the open mode, CX the attributes of a new file, DL what to do:
// bits 0-3 when the file exists (0 fail, 1 open, 2 replace), bits 4-7 when
// it does not (0 fail, 1 create); DS:SI the name.  CX comes back as what was
// done (1 opened, 2 created, 3 replaced).
void ExtendedOpen(RealModeRegs& r) {
  uint16_t err = kErrNone;
  std::string name = Name(r.ds, r.si());
  uint8_t mode = static_cast<uint8_t>(r.bx());
  uint8_t ifExists = r.dx() & 0x0F, ifMissing = (r.dx() >> 4) & 0x0F;
  if (r.al() != 0 || ifExists > 2 || ifMissing > 1) return Fail(r, kErrInvalidFunction);
  uint8_t attr = 0;
  bool exists = GetAttributes(name, &attr, &err);
  if (!exists && err != kErrFileNotFound) return Fail(r, err);
  int h;
  uint16_t action;
  if (exists) {
    if (ifExists == 0) return Fail(r, kErrFileExists);
    h = ifExists == 1 ? Open(name, mode, &err) : Create(name, static_cast<uint8_t>(r.cx()), false, &err);
    action = ifExists == 1 ? 1 : 3;
  } else {
    if (ifMissing == 0) return Fail(r, kErrFileNotFound);
    // Exclusive: another program making the file meanwhile is not overwritten.
    h = Create(name, static_cast<uint8_t>(r.cx()), true, &err);
    action = 2;
  }
  if (h < 0) return Fail(r, err);
  r.setAx(static_cast<uint16_t>(h));
  r.setCx(action);
  Ok(r);
}

void Register(Pc&) {
  RegisterInt21(0x0E, [](RealModeRegs& r) {
    SetCurrentDrive(r.dx() & 0xFF);  // an unknown drive leaves the current one
    r.setAl(kLastDrive);
  });
  RegisterInt21(0x19, [](RealModeRegs& r) { r.setAl(static_cast<uint8_t>(CurrentDrive())); });
  RegisterInt21(0x36, [](RealModeRegs& r) {
    int dl = r.dx() & 0xFF;
    auto s = DiskFreeSpace(dl == 0 ? CurrentDrive() : dl - 1);
    if (!s) {
      r.setAx(0xFFFF);
      return;
    }
    r.setAx(s->sectorsPerCluster);
    r.setBx(s->availableClusters);
    r.setCx(s->bytesPerSector);
    r.setDx(s->totalClusters);
  });
  RegisterInt21(0x39, [](RealModeRegs& r) {
    uint16_t err = kErrNone;
    Done(r, MakeDirectory(Name(r.ds, r.dx()), &err), err);
  });
  RegisterInt21(0x3A, [](RealModeRegs& r) {
    uint16_t err = kErrNone;
    Done(r, RemoveDirectory(Name(r.ds, r.dx()), &err), err);
  });
  RegisterInt21(0x3B, [](RealModeRegs& r) {
    uint16_t err = kErrNone;
    Done(r, ChangeDirectory(Name(r.ds, r.dx()), &err), err);
  });
  RegisterInt21(0x3C, [](RealModeRegs& r) {
    uint16_t err = kErrNone;
    OpenResult(r, Create(Name(r.ds, r.dx()), static_cast<uint8_t>(r.cx()), false, &err), err);
  });
  RegisterInt21(0x5B, [](RealModeRegs& r) {
    uint16_t err = kErrNone;
    OpenResult(r, Create(Name(r.ds, r.dx()), static_cast<uint8_t>(r.cx()), true, &err), err);
  });
  RegisterInt21(0x3D, [](RealModeRegs& r) {
    uint16_t err = kErrNone;
    OpenResult(r, Open(Name(r.ds, r.dx()), r.al(), &err), err);
  });
  RegisterInt21(0x3E, [](RealModeRegs& r) {
    uint16_t err = kErrNone;
    Done(r, Close(r.bx(), &err), err);
  });
  for (uint8_t fn : {uint8_t(0x3F), uint8_t(0x40)}) {
    RegisterInt21(fn, [fn](RealModeRegs& r) {
      uint16_t err = kErrNone;
      // The transfer stops at the buffer's segment end (and at the end of
      // what real mode reaches), never past it.
      const uint32_t room = RealModeRoom(r.ds, r.dx(), r.cx());
      if (r.cx() && !room) return Fail(r, kErrInvalidData);
      uint8_t* buf = Bytes(r.ds, r.dx(), room);
      if (!buf) return Fail(r, kErrInvalidData);
      const auto len = static_cast<uint16_t>(room);
      int32_t n = fn == 0x3F ? Read(r.bx(), buf, len, &err) : Write(r.bx(), buf, len, &err);
      if (n < 0) return Fail(r, err);
      r.setAx(static_cast<uint16_t>(n));
      Ok(r);
    });
  }
  RegisterInt21(0x41, [](RealModeRegs& r) {
    uint16_t err = kErrNone;
    Done(r, Delete(Name(r.ds, r.dx()), &err), err);
  });
  RegisterInt21(0x42, [](RealModeRegs& r) {
    uint16_t err = kErrNone;
    auto offset = static_cast<int32_t>((uint32_t(r.cx()) << 16) | r.dx());
    int64_t pos = Seek(r.bx(), offset, r.al(), &err);
    if (pos < 0) return Fail(r, err);
    r.setAx(static_cast<uint16_t>(pos));
    r.setDx(static_cast<uint16_t>(pos >> 16));
    Ok(r);
  });
  RegisterInt21(0x43, [](RealModeRegs& r) {
    uint16_t err = kErrNone;
    std::string name = Name(r.ds, r.dx());
    if (r.al() == 0) {
      uint8_t a = 0;
      if (!GetAttributes(name, &a, &err)) return Fail(r, err);
      r.setCx(a);
      return Ok(r);
    }
    if (r.al() == 1) return Done(r, SetAttributes(name, static_cast<uint8_t>(r.cx()), &err), err);
    Fail(r, kErrInvalidFunction);
  });
  RegisterInt21(0x44, Ioctl);
  RegisterInt21(0x45, [](RealModeRegs& r) {
    uint16_t err = kErrNone;
    OpenResult(r, DuplicateHandle(r.bx(), &err), err);
  });
  RegisterInt21(0x47, [](RealModeRegs& r) {
    uint16_t err = kErrNone;
    std::string cwd;
    if (!GetCurrentDirectoryOf(r.dx() & 0xFF, &cwd, &err)) return Fail(r, err);
    uint8_t* buf = Bytes(r.ds, r.si(), 64);
    if (!buf) return Fail(r, kErrInvalidData);
    std::memset(buf, 0, 64);
    std::memcpy(buf, cwd.data(), std::min<size_t>(cwd.size(), 63));
    r.setAx(0x0100);  // DOS leaves 0100h in AX
    Ok(r);
  });
  RegisterInt21(0x4E, [](RealModeRegs& r) {
    uint16_t err = kErrNone;
    uint8_t* rec = FindRecord();
    if (!rec) return Fail(r, kErrInvalidData);
    Done(r, FindFirst(Name(r.ds, r.dx()), static_cast<uint8_t>(r.cx()), rec, &err), err);
  });
  RegisterInt21(0x4F, [](RealModeRegs& r) {
    uint16_t err = kErrNone;
    uint8_t* rec = FindRecord();
    if (!rec) return Fail(r, kErrInvalidData);
    Done(r, FindNext(rec, &err), err);
  });
  RegisterInt21(0x56, [](RealModeRegs& r) {
    uint16_t err = kErrNone;
    Done(r, Rename(Name(r.ds, r.dx()), Name(r.es, r.di()), &err), err);
  });
  RegisterInt21(0x57, [](RealModeRegs& r) {
    auto f = FileOfHandle(r.bx());
    if (!f) return Fail(r, kErrInvalidHandle);
    uint16_t t = 0, d = 0;
    if (r.al() != 0 || !f->fileTime(&t, &d)) return Fail(r, kErrInvalidFunction);
    r.setCx(t);
    r.setDx(d);
    Ok(r);
  });
  RegisterInt21(0x6C, ExtendedOpen);
  RegisterInt21(0x67, [](RealModeRegs& r) {
    uint16_t err = kErrNone;
    Done(r, SetHandleCount(r.bx(), &err), err);
  });
  RegisterInt21(0x68, [](RealModeRegs& r) {
    uint16_t err = kErrNone;
    Done(r, Commit(r.bx(), &err), err);
  });
}

PcInit init(100, Register);

}  // namespace

}  // namespace pcv::dos
