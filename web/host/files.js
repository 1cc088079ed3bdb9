// The page's file system: one tree in memory that every program of the page shares, as the
// programs of one DOS machine share its disk. It holds the pack as the site serves it (loaded
// by page.js), the installation's programs in a folder of their own, and whatever the
// programs write, for the visit. It is a plain store: the rules of what may change are the
// platform's (platform/web/files.cpp). Paths are plain and absolute ("/pack/GIFS/X.GIF").

// Error codes, as platform/web/files.cpp maps them to errno values.
export const E = { NOENT: 1, NOTDIR: 2, ACCES: 3, EXIST: 4, ISDIR: 5, BADF: 6, MFILE: 7 };

// What a path is, as platform/web/files.cpp reads it.
export const KIND = { NONE: 0, FOLDER: 1, FILE: 2, READ_ONLY: 3, PROGRAM: 4 };

class Folder {
  constructor() {
    this.entries = new Map();
  }
}

class File {
  constructor(data, readOnly) {
    this.data = data;
    this.size = data.length;
    this.readOnly = readOnly;
  }

  // Room for `size` bytes, kept.
  reserve(size) {
    if (size <= this.data.length) return;
    const grown = new Uint8Array(Math.max(size, this.data.length * 2, 4096));
    grown.set(this.data.subarray(0, this.size));
    this.data = grown;
  }
}

// One of the installation's programs: the page runs its module (programs.js); read, it is a
// line of text (no DOS program's signature).
class Program {
  constructor(name) {
    this.name = name;
    this.data = new TextEncoder().encode(`the page's ${name} program\n`);
    this.size = this.data.length;
  }
}

export class MemoryFS {
  constructor() {
    this.top = new Folder();
  }

  find(path) {
    let node = this.top;
    for (const name of path.split('/')) {
      if (name === '') continue;
      if (!(node instanceof Folder)) return null;
      node = node.entries.get(name);
      if (node === undefined) return null;
    }
    return node;
  }

  // The folder a path is in and its last name; the folder null when there is none.
  parent(path) {
    const slash = path.lastIndexOf('/');
    const folder = this.find(path.slice(0, slash) || '/');
    return [folder instanceof Folder ? folder : null, path.slice(slash + 1)];
  }

  kind(path) {
    const node = this.find(path);
    if (node instanceof Folder) return KIND.FOLDER;
    if (node instanceof Program) return KIND.PROGRAM;
    if (node instanceof File) return node.readOnly ? KIND.READ_ONLY : KIND.FILE;
    return KIND.NONE;
  }

  // The names in a folder in the order they came; null when it is no folder.
  list(path) {
    const node = this.find(path);
    return node instanceof Folder ? [...node.entries.keys()] : null;
  }

  // The folder at `path`, made with the folders above it when missing.
  makeFolder(path) {
    let node = this.top;
    for (const name of path.split('/')) {
      if (name === '') continue;
      let next = node.entries.get(name);
      if (next === undefined) {
        next = new Folder();
        node.entries.set(name, next);
      }
      if (!(next instanceof Folder)) throw new Error(`${path}: not a folder`);
      node = next;
    }
    return node;
  }

  addFile(path, data, readOnly = false) {
    const slash = path.lastIndexOf('/');
    this.makeFolder(path.slice(0, slash)).entries.set(path.slice(slash + 1), new File(data, readOnly));
  }

  addProgram(path, name) {
    const slash = path.lastIndexOf('/');
    this.makeFolder(path.slice(0, slash)).entries.set(path.slice(slash + 1), new Program(name));
  }

  // The node to read or write at `path`: with `create`, an empty file made when missing, and
  // an existing one emptied. A code of E when there is none to be had.
  open(path, create) {
    const [folder, name] = this.parent(path);
    if (folder === null) return E.NOENT;
    let node = folder.entries.get(name);
    if (node === undefined) {
      if (!create) return E.NOENT;
      node = new File(new Uint8Array(0), false);
      folder.entries.set(name, node);
    } else if (create && node instanceof File) {
      node.size = 0;
    }
    return node;
  }

  remove(path) {
    const [folder, name] = this.parent(path);
    if (folder === null || !folder.entries.has(name)) return E.NOENT;
    folder.entries.delete(name);
    return 0;
  }

  rename(path, newName) {
    const [folder, name] = this.parent(path);
    if (folder === null || !folder.entries.has(name)) return E.NOENT;
    if (folder.entries.has(newName)) return E.EXIST;
    const node = folder.entries.get(name);
    folder.entries.delete(name);
    folder.entries.set(newName, node);
    return 0;
  }

  // Every file under `path` with its bytes (for the tests' look at what the programs wrote).
  files(path = '/') {
    const out = {};
    const walk = (node, at) => {
      if (node instanceof Folder) {
        for (const [name, child] of node.entries) walk(child, `${at}/${name}`);
      } else if (node instanceof File) {
        out[at] = node.data.slice(0, node.size);
      }
    };
    walk(this.find(path), path === '/' ? '' : path);
    return out;
  }
}

export { Folder, File, Program };
