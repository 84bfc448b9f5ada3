// The 3D scene: flat ground with a metre grid, every debris drawn with its
// mesh (or a box of its size when the host could not read it), the user's
// vessels as markers, trajectories, kick arrows and the particle streams.
// Draws are shared by all debris: one instanced mesh per mesh group, one
// point cloud per kind of stream, one set of lines for all trajectories.
import * as THREE from 'three';
import { OrbitControls } from 'three/examples/jsm/controls/OrbitControls.js';
import { float32s, uint32s, isLive, liveUntil, positionAt, stateAt } from './record.js';
import { streamParticles } from './streams.js';
import { orderNearest, nearestPerCell } from './nearest.js';

const BACKGROUND = 0x10141a;
const PARTICLE_CAPACITY = 200000; // per kind of stream
// Particles drawn per kind of stream at most: beyond, the streams of a
// share of the debris are drawn, each that much brighter, so that the light
// of the whole stays and the cost does not grow with the count.
const PARTICLE_BUDGET = 2000;
// Particles are drawn into a target of this fraction of the view's width and
// height: they are soft, and a software renderer pays for every pixel.
const PARTICLE_RESOLUTION = 0.25;
const PARTICLE_LAYER = 1;
// Beyond this many debris the scene is drawn at half the view's resolution:
// a crowd costs every pixel many times over, and a software renderer pays
// for each.
const CROWD = 500;
// In a crowd, meshes for the nearest this many debris at most; the dots
// show them all.
const MESH_BUDGET = 2000;
// In a crowd, a mesh is drawn where its debris is at least this many pixels
// across (smaller, its dot shows as much), and not where this many nearer
// meshes are centred within the same square of that many pixels.
const MESH_MIN_PIXELS = 4;
const MESH_LAYERS = 2;
// What hides particles behind it: the ground and the user's vessels. The
// debris do not: a thousand of them drawn twice would cost more than the
// particles they hide.
const OCCLUDER_LAYER = 2;
// In a crowd, each live debris is also a dot drawn last, over the particles'
// light, so that a burst still shows where the debris are.
const DOT_LAYER = 3;
const FULL_EXPOSURE_DEBRIS = 5; // emitting at once; more dim the light in proportion
// Trajectories and kick arrows drawn at most; beyond, those of a fixed
// share of the debris, so that thousands do not merge into one block.
const LINE_BUDGET = 300;
const KICK_COUNTS_WRITTEN = 30;
// How many of the sorted values are at most x.
function countAtMost(sorted, x) {
  let low = 0, high = sorted.length;
  while (low < high) {
    const middle = (low + high) >>> 1;
    if (sorted[middle] <= x) low = middle + 1; else high = middle;
  }
  return low;
}

// The same debris in every frame: whether its number falls in a share.
// The keys spread evenly over [0, 1) whatever the count.
const shareKey = (index) => (index * 0.6180339887) % 1;
const inShare = (index, share) => share >= 1 || shareKey(index) < share;

const particleVertex = `
  attribute float size;
  attribute float opacity;
  uniform float scale;
  uniform float maxSize;
  varying float vOpacity;
  void main() {
    vec4 view = modelViewMatrix * vec4(position, 1.0);
    gl_PointSize = clamp(size * scale / -view.z, 1.0, maxSize);
    gl_Position = projectionMatrix * view;
    vOpacity = opacity;
  }`;
// A soft round sprite, made here, stands in for the host's default texture.
const particleFragment = `
  uniform vec3 colour;
  varying float vOpacity;
  void main() {
    vec2 p = gl_PointCoord * 2.0 - 1.0;
    float r2 = dot(p, p);
    if (r2 > 1.0) discard;
    gl_FragColor = vec4(colour, vOpacity * exp(-2.5 * r2) * (1.0 - r2));
  }`;

// The particles' light, summed without bound in the target, is brought
// into range keeping its hue: the brightest channel goes as 1 - e^-x, so
// faint light stays as it is and no amount of it turns white. The exposure
// falls as more debris emit at once, as an eye's would: a thousand bursts
// in one place are as bright as a few.
const compositeVertex = `
  varying vec2 vUv;
  void main() { vUv = uv; gl_Position = vec4(position.xy, 0.0, 1.0); }`;
const compositeFragment = `
  uniform sampler2D light;
  uniform float exposure;
  varying vec2 vUv;
  void main() {
    vec4 sum = texture2D(light, vUv) * exposure;
    float peak = max(max(sum.r, sum.g), sum.b);
    if (peak <= 0.0) discard;
    gl_FragColor = vec4(sum.rgb * ((1.0 - exp(-peak)) / peak), 1.0);
  }`;

function groupGeometry(group) {
  const vertices = float32s(group.vertices);
  const indices = uint32s(group.indices);
  const count = vertices.length / 6;
  const position = new Float32Array(count * 3), normal = new Float32Array(count * 3);
  for (let v = 0; v < count; v++)
    for (let i = 0; i < 3; i++) {
      position[v * 3 + i] = vertices[v * 6 + i];
      normal[v * 3 + i] = vertices[v * 6 + 3 + i];
    }
  const geometry = new THREE.BufferGeometry();
  geometry.setAttribute('position', new THREE.BufferAttribute(position, 3));
  geometry.setAttribute('normal', new THREE.BufferAttribute(normal, 3));
  geometry.setIndex(new THREE.BufferAttribute(indices, 1));
  return geometry;
}

function groupMaterial(mesh, group) {
  const material = mesh.materials[group.material - 1];
  if (!material) return new THREE.MeshLambertMaterial({ color: 0x999999, side: THREE.DoubleSide });
  const [r, g, b] = material.diffuse;
  const [er, eg, eb] = material.emissive;
  return new THREE.MeshLambertMaterial({
    color: new THREE.Color(r, g, b), emissive: new THREE.Color(er, eg, eb), side: THREE.DoubleSide });
}

// A stream's look, shared by every debris whose stream has the same fields.
export function streamKind(stream) {
  const { thruster, position, ...fields } = stream;
  return JSON.stringify(fields);
}

// Ten cells by ten of the ground, their lines on its colour and the outer
// line brighter, as a texture repeated `repeat` times across.
function gridTexture(repeat) {
  const size = 1024, step = size / 10;
  const canvas = Object.assign(document.createElement('canvas'), { width: size, height: size });
  const context = canvas.getContext('2d');
  context.fillStyle = '#1c2229';
  context.fillRect(0, 0, size, size);
  context.fillStyle = '#2e3742';
  for (let k = 1; k < 10; k++) {
    context.fillRect(k * step - 2, 0, 4, size);
    context.fillRect(0, k * step - 2, size, 4);
  }
  context.fillStyle = '#4a5566';
  for (const at of [0, size - 3]) {
    context.fillRect(at, 0, 3, size);
    context.fillRect(0, at, size, 3);
  }
  const texture = new THREE.CanvasTexture(canvas);
  texture.wrapS = texture.wrapT = THREE.RepeatWrapping;
  texture.repeat.set(repeat, repeat);
  texture.colorSpace = THREE.SRGBColorSpace;
  return texture;
}

// A count written on a sprite that faces the camera, its height given in
// metres, at a point of the scene.
function countLabel(text, at, height) {
  const canvas = document.createElement('canvas');
  const context = canvas.getContext('2d');
  const font = 'bold 48px system-ui, sans-serif';
  context.font = font;
  canvas.width = Math.ceil(context.measureText(text).width) + 16;
  canvas.height = 64;
  context.font = font;
  context.fillStyle = '#ff6a3d';
  context.textBaseline = 'middle';
  context.fillText(text, 8, 32);
  const sprite = new THREE.Sprite(new THREE.SpriteMaterial({ map: new THREE.CanvasTexture(canvas), depthTest: false }));
  sprite.scale.set((height * canvas.width) / canvas.height, height, 1);
  sprite.center.set(0, 0.5);
  sprite.position.set(...at);
  sprite.name = text;
  return sprite;
}

export class Scene {
  constructor(canvas, loaded) {
    this.loaded = loaded;
    this.renderer = new THREE.WebGLRenderer({ canvas, antialias: false, preserveDrawingBuffer: true });
    this.renderer.setPixelRatio((window.devicePixelRatio || 1) * (loaded.tracks.length > CROWD ? 0.5 : 1));
    this.renderer.info.autoReset = false;
    this.scene = new THREE.Scene();
    this.scene.background = new THREE.Color(BACKGROUND);
    this.camera = new THREE.PerspectiveCamera(50, 1, 0.05, 1e7);
    this.controls = new OrbitControls(this.camera, canvas);
    this.cameraMoved = true;
    this.controls.addEventListener('change', () => { this.cameraMoved = true; });
    // Until the person moves the camera, it keeps the whole run framed as
    // the view's shape changes.
    this.cameraHeld = false;
    // The page's tests compare a crowd with every mesh and dot drawn.
    this.drawHidden = false;
    this.controls.addEventListener('start', () => { this.cameraHeld = true; });
    this.scene.add(new THREE.HemisphereLight(0xdde6ff, 0x3a3020, 1.2));
    const sun = new THREE.DirectionalLight(0xffffff, 1.6);
    sun.position.set(30, 60, 20);
    this.scene.add(sun);
    this.#frameTheScene();
    this.#addFrameArrays();
    this.#addGround();
    this.#addDebris();
    this.#addVessels();
    this.#addTrajectoriesAndKicks();
    this.#addStreams();
    this.#addParticleTarget();
    this.#addDebrisDots();
  }

  #addDebrisDots() {
    this.dots = null;
    const count = this.loaded.tracks.length;
    if (count <= CROWD) return;
    const geometry = new THREE.BufferGeometry();
    const position = new THREE.BufferAttribute(new Float32Array(count * 3), 3);
    position.setUsage(THREE.DynamicDrawUsage);
    geometry.setAttribute('position', position);
    this.dots = new THREE.Points(geometry, new THREE.PointsMaterial({
      color: 0x6fb0ff, size: 3, sizeAttenuation: false, depthTest: false, depthWrite: false }));
    this.dots.frustumCulled = false;
    this.dots.layers.set(DOT_LAYER);
    this.scene.add(this.dots);
  }

  // What each frame works out for every debris, in arrays made once: a
  // crowd's debris are not made into objects at every frame.
  #addFrameArrays() {
    const { tracks, frames } = this.loaded;
    const count = tracks.length;
    this.frames = frames;
    this.created = Float64Array.from(tracks, (track) => track.created);
    this.until = Float64Array.from(tracks, liveUntil);
    this.positions = new Float32Array(count * 3);  // of each debris live at the frame's time
    this.isLiveNow = new Uint8Array(count);
    this.live = new Uint32Array(count);  // the numbers of those live, in the first liveCount
    this.liveCount = 0;
    this.distances = new Float64Array(count);  // of those live, squared, from the camera
    // Of those live, in a crowd: the pixel of the canvas and the cell of
    // MESH_MIN_PIXELS square each is centred on, or -1 off the canvas.
    this.pixelOf = new Int32Array(count);
    this.cellOf = new Int32Array(count);
    this.dotFrame = 0;  // the frame whose dots are stamped on pixelDots
    this.candidates = new Uint32Array(count);  // a crowd's meshes that may show
  }

  // Which debris are live at time t (isLive, from the arrays) and where.
  #placeLive(t) {
    const { created, until, frames, positions, isLiveNow, live } = this;
    let n = 0;
    for (let i = 0; i < created.length; i++) {
      const isLiveThen = t >= created[i] && t < until[i] && frames.count[i] > 0;
      isLiveNow[i] = isLiveThen ? 1 : 0;
      if (!isLiveThen) continue;
      positionAt(frames, i, t, positions, 3 * i);
      live[n++] = i;
    }
    this.liveCount = n;
  }

  // A dot for each live debris; when sparing, for one debris on each pixel
  // of the canvas, as the others' would cover it again, and none off it. A
  // million dots on a few thousand pixels would cost the frame each one.
  #placeDots(shown, riderIndex, sparing) {
    if (!this.dots) return;
    const position = this.dots.geometry.getAttribute('position');
    const to = position.array, from = this.positions;
    const { width, height } = this.renderer.domElement;
    if (this.pixelDots?.length !== width * height) this.pixelDots = new Uint32Array(width * height);
    const stamp = ++this.dotFrame, { pixelDots, pixelOf } = this;
    let n = 0;
    for (let k = 0; shown && k < this.liveCount; k++) {
      const i = this.live[k];
      if (i === riderIndex) continue;
      if (sparing) {
        const pixel = pixelOf[i];
        if (pixel < 0 || pixelDots[pixel] === stamp) continue;
        pixelDots[pixel] = stamp;
      }
      to[3 * n] = from[3 * i];
      to[3 * n + 1] = from[3 * i + 1];
      to[3 * n + 2] = from[3 * i + 2];
      n++;
    }
    this.dots.geometry.setDrawRange(0, n);
    position.clearUpdateRanges();
    position.addUpdateRange(0, 3 * n);
    position.needsUpdate = true;
  }

  #drawDots() {
    if (!this.dots || this.dots.geometry.drawRange.count === 0) return;
    const renderer = this.renderer;
    // A background colour would clear the view first, whatever autoClear says.
    const background = this.scene.background;
    this.scene.background = null;
    renderer.autoClear = false;
    this.camera.layers.set(DOT_LAYER);
    renderer.render(this.scene, this.camera);
    this.camera.layers.set(0);
    renderer.autoClear = true;
    this.scene.background = background;
  }

  // Where the particles are summed, and the pass that lays them on the view.
  #addParticleTarget() {
    this.particleTarget = new THREE.WebGLRenderTarget(1, 1, { type: THREE.HalfFloatType, depthBuffer: true });
    this.depthOnly = new THREE.MeshBasicMaterial({ colorWrite: false });
    this.composite = new THREE.Mesh(new THREE.PlaneGeometry(2, 2), new THREE.ShaderMaterial({
      vertexShader: compositeVertex, fragmentShader: compositeFragment,
      uniforms: { light: { value: this.particleTarget.texture }, exposure: { value: 1 } },
      transparent: true, blending: THREE.AdditiveBlending, depthTest: false, depthWrite: false }));
    this.composite.frustumCulled = false;
    this.compositeScene = new THREE.Scene();
    this.compositeScene.add(this.composite);
    this.compositeCamera = new THREE.OrthographicCamera(-1, 1, 1, -1, 0, 1);
  }

  // The extent of every recorded position, the user's vessels included.
  #frameTheScene() {
    const box = new THREE.Box3();
    for (const track of this.loaded.tracks)
      for (let f = 0; f < track.times.length; f++) {
        const v = track.values, i = f * track.stride;
        box.expandByPoint(new THREE.Vector3(v[i], v[i + 1], v[i + 2]));
      }
    for (const vessel of this.loaded.record.vessels ?? [])
      box.expandByPoint(new THREE.Vector3(...vessel.position));
    if (box.isEmpty()) box.set(new THREE.Vector3(-5, 0, -5), new THREE.Vector3(5, 5, 5));
    this.centre = box.getCenter(new THREE.Vector3());
    this.extent = Math.max(box.getSize(new THREE.Vector3()).length(), 10);
    this.frameAll();
  }

  // Puts the camera where the sphere around every recorded position (the
  // debris and their trajectories) just fills the view, looking at its
  // centre from above and aside.
  frameAll() {
    const radius = this.extent / 2;
    const vertical = (this.camera.fov * Math.PI) / 180;
    const horizontal = 2 * Math.atan(Math.tan(vertical / 2) * this.camera.aspect);
    const distance = (radius / Math.sin(Math.min(vertical, horizontal) / 2)) * 1.05;
    const from = new THREE.Vector3(1.6, 1.0, 1.8).normalize().multiplyScalar(distance);
    this.camera.position.copy(this.centre).add(from);
    this.controls.target.copy(this.centre);
    this.controls.update();
    this.cameraMoved = true;
  }

  #addGround() {
    // Cells of a power of ten metres, a hundred of them across, every tenth
    // line brighter. The lines are the ground's own texture, filtered with
    // mipmaps: far away they blend into an even tone instead of breaking
    // into dots and moiré, and the ground is drawn in one pass.
    const cell = Math.pow(10, Math.floor(Math.log10(this.extent / 4)));
    const cells = 100, span = cell * cells;
    this.plainGround = new THREE.MeshLambertMaterial({ color: 0x1c2229 });
    this.griddedGround = new THREE.MeshLambertMaterial({ map: gridTexture(cells / 10) });
    const ground = new THREE.Mesh(new THREE.PlaneGeometry(span, span), this.griddedGround);
    ground.rotation.x = -Math.PI / 2;
    ground.position.set(this.centre.x, 0, this.centre.z);
    ground.layers.enable(OCCLUDER_LAYER);
    this.scene.add(ground);
    this.ground = ground;
    this.gridCell = cell;
  }

  // One instanced mesh per group of each mesh, and one of boxes for debris
  // whose mesh the host could not read.
  #addDebris() {
    const { record, tracks } = this.loaded;
    this.debrisDraws = [];
    // The debris of one mesh, whose groups' draws show the same of them:
    // the radius about its origin that holds it (a box's, of each debris's
    // size), and those each frame draws.
    const crowdOf = (users, radius) => ({ users: Uint32Array.from(users, (t) => t.index), radius,
      order: new Uint32Array(users.length), drawn: new Uint32Array(0) });
    // In a crowd, no more instances than are ever drawn: the GPU's copy of
    // them is sent again at every frame.
    const most = (users) => (tracks.length > CROWD ? Math.min(users.length, MESH_BUDGET) : users.length);
    this.crowds = [];
    record.meshes.forEach((mesh, meshIndex) => {
      const users = tracks.filter((t) => t.setup.meshes.includes(meshIndex));
      if (!mesh.read || users.length === 0) return;
      const crowd = crowdOf(users, 0);
      this.crowds.push(crowd);
      for (const group of mesh.groups) {
        const draw = new THREE.InstancedMesh(groupGeometry(group), groupMaterial(mesh, group), most(users));
        draw.frustumCulled = false;
        this.scene.add(draw);
        draw.geometry.computeBoundingSphere();
        const { center, radius } = draw.geometry.boundingSphere;
        crowd.radius = Math.max(crowd.radius, center.length() + radius);
        this.debrisDraws.push({ draw, crowd });
      }
    });
    const boxed = tracks.filter((t) =>
      t.setup.meshes.length === 0 || t.setup.meshes.some((m) => !record.meshes[m].read));
    if (boxed.length > 0) {
      const box = new THREE.InstancedMesh(new THREE.BoxGeometry(1, 1, 1),
        new THREE.MeshLambertMaterial({ color: 0xb08850 }), most(boxed));
      box.frustumCulled = false;
      this.scene.add(box);
      const crowd = crowdOf(boxed, null);
      this.crowds.push(crowd);
      this.debrisDraws.push({ draw: box, crowd, scaled: true });
    }
    this.selectedMarker = new THREE.Mesh(new THREE.SphereGeometry(1, 24, 12),
      new THREE.MeshBasicMaterial({ color: 0xffd24a, wireframe: true, transparent: true, opacity: 0.5 }));
    this.selectedMarker.visible = false;
    this.scene.add(this.selectedMarker);
  }

  #addVessels() {
    const vessels = this.loaded.record.vessels ?? [];
    if (vessels.length === 0) return;
    const marker = new THREE.InstancedMesh(new THREE.ConeGeometry(0.6, 2, 16),
      new THREE.MeshLambertMaterial({ color: 0x4aa3ff }), vessels.length);
    vessels.forEach((vessel, i) =>
      marker.setMatrixAt(i, new THREE.Matrix4().makeTranslation(vessel.position[0], vessel.position[1] + 1, vessel.position[2])));
    marker.layers.enable(OCCLUDER_LAYER);
    this.scene.add(marker);
  }

  // Every trajectory in one set of line segments, and every kick as an
  // arrow from where the debris was created, as long as the module set it.
  #addTrajectoriesAndKicks() {
    const path = [], kicks = [];
    const { tracks } = this.loaded;
    const share = LINE_BUDGET / Math.max(tracks.length, 1);
    this.linesThinned = share < 1 ? `${Math.min(LINE_BUDGET, tracks.length)} of ${tracks.length} debris` : null;
    for (const track of tracks) {
      if (!inShare(track.index, share)) continue;
      const v = track.values;
      for (let f = 1; f < track.times.length; f++) {
        const a = (f - 1) * track.stride, b = f * track.stride;
        path.push(v[a], v[a + 1], v[a + 2], v[b], v[b + 1], v[b + 2]);
      }
    }
    // Kicks that share a direction (debris created in one millisecond get
    // one) are drawn once, from the middle of where those debris were
    // created, with their count beside the tip. Debris whose kicks came as
    // one set share its array: each set is summed first, then its kicks.
    const bySet = new Map();
    for (const event of this.loaded.record.events) {
      if (event.event !== 'created') continue;
      const set = bySet.get(event.thruster_directions) ?? { from: [0, 0, 0], count: 0 };
      for (let k = 0; k < 3; k++) set.from[k] += event.position[k];
      set.count++;
      bySet.set(event.thruster_directions, set);
    }
    const byDirection = new Map();
    for (const [kicks, { from, count }] of bySet)
      for (const { direction } of kicks) {
        const key = direction.join(',');
        const kick = byDirection.get(key) ?? { direction, from: [0, 0, 0], count: 0 };
        for (let k = 0; k < 3; k++) kick.from[k] += from[k];
        kick.count += count;
        byDirection.set(key, kick);
      }
    // The commonest directions first; as many arrows as paths at most, and
    // counts written beside the commonest few.
    this.kickGroups = [...byDirection.values()].map((kick) => ({ ...kick, from: kick.from.map((v) => v / kick.count) }))
      .sort((a, b) => b.count - a.count).slice(0, LINE_BUDGET);
    const counts = new THREE.Group();
    for (const [rank, { direction, from, count }] of this.kickGroups.entries()) {
      const [x, y, z] = from;
      const tip = [x + direction[0], y + direction[1], z + direction[2]];
      kicks.push(x, y, z, ...tip);
      // Two barbs at the tip, a tenth of the arrow long.
      const d = new THREE.Vector3(...direction);
      const length = d.length();
      if (length === 0) continue;
      const side = new THREE.Vector3().crossVectors(d, new THREE.Vector3(0, 1, 0));
      if (side.lengthSq() < 1e-9) side.set(1, 0, 0);
      side.setLength(length * 0.06);
      const back = d.clone().setLength(length * 0.12);
      for (const s of [1, -1])
        kicks.push(...tip, tip[0] - back.x + s * side.x, tip[1] - back.y + s * side.y, tip[2] - back.z + s * side.z);
      if (count > 1 && rank < KICK_COUNTS_WRITTEN) counts.add(countLabel(`×${count}`, tip, length * 0.25));
    }
    this.scene.add(counts);
    this.kickCounts = counts;
    const lines = (points, colour) => {
      const geometry = new THREE.BufferGeometry();
      geometry.setAttribute('position', new THREE.Float32BufferAttribute(points, 3));
      const drawn = new THREE.LineSegments(geometry, new THREE.LineBasicMaterial({ color: colour }));
      drawn.frustumCulled = false;
      this.scene.add(drawn);
      return drawn;
    };
    this.trajectories = lines(path, 0x6c7a89);
    this.kicks = lines(kicks, 0xff6a3d);
    this.selectedPath = lines([], 0xffd24a);
    this.selectedPathOf = null;
  }

  // The selected debris's whole trajectory, drawn over the others.
  #showSelectedPath(track) {
    if (this.selectedPathOf === track) return;
    this.selectedPathOf = track;
    const points = [];
    if (track)
      for (let f = 1; f < track.times.length; f++) {
        const a = (f - 1) * track.stride, b = f * track.stride, v = track.values;
        points.push(v[a], v[a + 1], v[a + 2], v[b], v[b + 1], v[b + 2]);
      }
    this.selectedPath.geometry.setAttribute('position', new THREE.Float32BufferAttribute(points, 3));
  }

  #addStreams() {
    this.streamKinds = new Map();
    const keys = new Map();  // by stream object: debris that share a setup share its streams
    for (const track of this.loaded.tracks)
      track.setup.streams.forEach((stream, index) => {
        let key = keys.get(stream);
        if (key === undefined) keys.set(stream, key = streamKind(stream));
        if (!this.streamKinds.has(key)) this.streamKinds.set(key, this.#makeCloud(stream, this.streamKinds.size));
        const members = this.streamKinds.get(key).members;
        members.tracks.push(track.index);
        members.streams.push(index);
      });
    for (const kind of this.streamKinds.values()) kind.members = this.#memberColumns(kind);
  }

  // A kind's members (a debris's stream) in columns, bucketed by their
  // debris's share key: a frame goes through those in its share only, and
  // counts those emitting from the sorted times they start and stop.
  #memberColumns({ members: { tracks, streams }, stream }) {
    const count = tracks.length, buckets = Math.max(count, 1);
    const bucketOf = (i) => Math.floor(shareKey(i) * buckets);
    const starts = new Uint32Array(buckets + 1);
    for (const i of tracks) starts[bucketOf(i) + 1]++;
    for (let b = 0; b < buckets; b++) starts[b + 1] += starts[b];
    const next = starts.slice(0, buckets);
    const columns = { count, starts, tracks: new Uint32Array(count), streams: new Uint32Array(count),
      from: new Float64Array(count), until: new Float64Array(count) };
    tracks.forEach((i, m) => {
      const to = next[bucketOf(i)]++;
      columns.tracks[to] = i;
      columns.streams[to] = streams[m];
      // Its last particles live on after it.
      columns.from[to] = this.created[i];
      columns.until[to] = this.until[i] + stream.lifetime;
    });
    columns.fromSorted = columns.from.slice().sort();
    columns.untilSorted = columns.until.slice().sort();
    return columns;
  }

  #makeCloud(stream, number) {
    const geometry = new THREE.BufferGeometry();
    const position = new THREE.BufferAttribute(new Float32Array(PARTICLE_CAPACITY * 3), 3);
    const size = new THREE.BufferAttribute(new Float32Array(PARTICLE_CAPACITY), 1);
    const opacity = new THREE.BufferAttribute(new Float32Array(PARTICLE_CAPACITY), 1);
    for (const attribute of [position, size, opacity]) attribute.setUsage(THREE.DynamicDrawUsage);
    geometry.setAttribute('position', position);
    geometry.setAttribute('size', size);
    geometry.setAttribute('opacity', opacity);
    geometry.setDrawRange(0, 0);
    const emissive = stream.lighting !== 'diffuse';
    const material = new THREE.ShaderMaterial({
      vertexShader: particleVertex,
      fragmentShader: particleFragment,
      uniforms: { scale: { value: 1 }, maxSize: { value: 256 }, colour: { value: emissive ? new THREE.Color(0.5, 0.28, 0.12) : new THREE.Color(0x9a9590) } },
      transparent: true,
      depthWrite: false,
      blending: emissive ? THREE.AdditiveBlending : THREE.NormalBlending,
    });
    const cloud = new THREE.Points(geometry, material);
    cloud.frustumCulled = false;
    cloud.layers.set(PARTICLE_LAYER);
    this.scene.add(cloud);
    return { cloud, stream, number, members: { tracks: [], streams: [] }, drawn: 0, scratch: [] };
  }

  resize(width, height) {
    this.renderer.setSize(width, height, false);
    this.camera.aspect = width / Math.max(height, 1);
    this.camera.updateProjectionMatrix();
    if (!this.cameraHeld) this.frameAll();
    const ratio = this.renderer.getPixelRatio() * PARTICLE_RESOLUTION;
    this.particleTarget.setSize(Math.max(Math.round(width * ratio), 1), Math.max(Math.round(height * ratio), 1));
    const perRadian = 2 * Math.tan((this.camera.fov * Math.PI) / 360);
    this.pixelScale = (height * ratio) / perRadian;
    this.viewPixelScale = (height * this.renderer.getPixelRatio()) / perRadian;
    // A sprite wider than half the view shows nothing more, and costs a
    // software renderer its whole frame.
    this.maxPointSize = Math.max(height * ratio * 0.5, 4);
  }

  // Everything as it was at time t, with the layers `shown` says. Riding
  // with the selected debris, its own mesh and streams are left out.
  update(t, selected, ride, shown = { meshes: true, streams: true, arrows: true, trajectories: true, grid: true }) {
    const chosen = selected && isLive(selected, t) ? selected : null;
    const rider = ride && chosen ? chosen : null;
    this.ground.material = shown.grid ? this.griddedGround : this.plainGround;
    this.kicks.visible = shown.arrows;
    this.kickCounts.visible = shown.arrows;
    this.trajectories.visible = shown.trajectories;
    this.selectedPath.visible = shown.trajectories && !rider;
    this.#showSelectedPath(selected);
    // Where each live debris is, worked out once for the meshes, the dots
    // and the rider's view.
    this.#placeLive(t);
    const riderIndex = rider ? rider.index : -1;
    // In a crowd, only what may show is drawn.
    const sparing = this.dots !== null && !this.drawHidden;
    this.#measureFromCamera(sparing);
    this.#placeDots(shown.meshes, riderIndex, sparing);
    this.#placeMeshes(shown.meshes, riderIndex, sparing);
    let mostEmitting = 0;
    for (const kind of this.streamKinds.values())
      mostEmitting = Math.max(mostEmitting, this.#placeParticles(kind, t, shown.streams, riderIndex));
    this.composite.material.uniforms.exposure.value = Math.min(1, FULL_EXPOSURE_DEBRIS / Math.max(mostEmitting, 1));
    this.selectedMarker.visible = chosen !== null;
    if (chosen) {
      const at = stateAt(chosen, t).position;
      this.selectedMarker.position.set(...at);
      this.selectedMarker.scale.setScalar(Math.max(chosen.setup.size * 0.6, 0.5));
    }
    // From the selected debris, at its camera offset, looking the way it
    // moves (ahead and level while it is still).
    this.controls.enabled = !rider;
    // Riding, what lies within the debris's own size of the camera (its
    // neighbours in a cluster) is cut away, as it would fill the view.
    const near = rider ? Math.max(rider.setup.size, 0.05) : 0.05;
    if (this.camera.near !== near) {
      this.camera.near = near;
      this.camera.updateProjectionMatrix();
    }
    if (rider) {
      const { position: at, velocity } = stateAt(rider, t);
      const offset = rider.setup.camera_offset;
      this.camera.position.set(at[0] + offset[0], at[1] + offset[1], at[2] + offset[2]);
      this.selectedMarker.visible = false;
      // It looks at its surroundings: the other debris live then, where
      // they are in view (beyond its own size), else the way it moves,
      // else down onto the run's middle from where it stands.
      const eye = this.camera.position;
      const others = new THREE.Vector3();
      let count = 0;
      for (let k = 0; k < this.liveCount; k++) {
        const i = this.live[k];
        if (i === riderIndex) continue;
        others.x += this.positions[3 * i];
        others.y += this.positions[3 * i + 1];
        others.z += this.positions[3 * i + 2];
        count++;
      }
      const toOthers = count ? others.divideScalar(count).sub(eye) : null;
      const heading = new THREE.Vector3(...velocity);
      let look;
      if (toOthers && toOthers.length() > 2 * Math.max(rider.setup.size, 0.5)) look = toOthers;
      else if (heading.length() > 0.05) look = heading;
      else look = new THREE.Vector3(this.centre.x - eye.x, -Math.max(eye.y, 1), this.centre.z - eye.z - 1);
      this.camera.lookAt(eye.clone().add(look.normalize()));
    } else {
      this.controls.update();
    }
  }

  // Each mesh's live debris, nearest first: what lies behind fails the
  // depth test before it is shaded, which a software renderer is glad of
  // with thousands in a heap.
  #placeMeshes(shown, riderIndex, sparing) {
    const isLiveNow = this.isLiveNow;
    for (const crowd of this.crowds) {
      const { users, order } = crowd;
      let n = 0;
      for (let k = 0; shown && k < users.length; k++) {
        const i = users[k];
        if (isLiveNow[i] && i !== riderIndex) order[n++] = i;
      }
      crowd.drawn = sparing ? this.#meshesThatMayShow(crowd, n) : this.#nearest(order, n);
    }
    const matrix = new THREE.Matrix4(), scale = new THREE.Vector3();
    const { tracks } = this.loaded, at = this.positions;
    for (const { draw, crowd, scaled } of this.debrisDraws) {
      draw.visible = shown;
      let n = 0;
      for (const i of crowd.drawn) {
        matrix.makeTranslation(at[3 * i], at[3 * i + 1], at[3 * i + 2]);
        if (scaled) matrix.scale(scale.setScalar(tracks[i].setup.size));
        draw.setMatrixAt(n++, matrix);
      }
      draw.count = n;
      draw.instanceMatrix.clearUpdateRanges();
      draw.instanceMatrix.addUpdateRange(0, 16 * n);
      draw.instanceMatrix.needsUpdate = true;
    }
  }

  // Of `length` debris, all of them nearest first, or in a crowd the
  // nearest MESH_BUDGET.
  #nearest(order, length) {
    const wanted = this.dots ? Math.min(MESH_BUDGET, length) : length;
    orderNearest(order, 0, length, this.distances, wanted);
    return order.subarray(0, wanted);
  }

  // Each live debris's squared distance from the camera, and, for a
  // crowd's meshes and dots, the pixel and the cell where it is centred
  // on the canvas.
  #measureFromCamera(onCanvas) {
    const { width, height } = this.renderer.domElement;
    const columns = Math.ceil(width / MESH_MIN_PIXELS), rows = Math.ceil(height / MESH_MIN_PIXELS);
    if (this.cellSlots?.length !== columns * rows * MESH_LAYERS) this.cellSlots = new Int32Array(columns * rows * MESH_LAYERS);
    this.camera.updateMatrixWorld();
    const m = new THREE.Matrix4().multiplyMatrices(this.camera.projectionMatrix, this.camera.matrixWorldInverse).elements;
    const eye = this.camera.position, at = this.positions, { live, distances, pixelOf, cellOf } = this;
    for (let k = 0; k < this.liveCount; k++) {
      const i = live[k], x = at[3 * i], y = at[3 * i + 1], z = at[3 * i + 2];
      distances[i] = (x - eye.x) ** 2 + (y - eye.y) ** 2 + (z - eye.z) ** 2;
      if (!onCanvas) continue;
      const w = m[3] * x + m[7] * y + m[11] * z + m[15];
      const ndcX = (m[0] * x + m[4] * y + m[8] * z + m[12]) / w;
      const ndcY = (m[1] * x + m[5] * y + m[9] * z + m[13]) / w;
      const ndcZ = (m[2] * x + m[6] * y + m[10] * z + m[14]) / w;
      const column = Math.floor(((ndcX + 1) / 2) * width), row = Math.floor(((1 - ndcY) / 2) * height);
      const on = ndcZ <= 1 && column >= 0 && row >= 0 && column < width && row < height;
      pixelOf[i] = on ? row * width + column : -1;
      cellOf[i] = on ? Math.floor(row / MESH_MIN_PIXELS) * columns + Math.floor(column / MESH_MIN_PIXELS) : -1;
    }
  }

  // In a crowd, of the first `length` debris of its order, the nearest
  // whose meshes may show, MESH_BUDGET at most, nearest first: those at
  // least MESH_MIN_PIXELS across and among the MESH_LAYERS nearest such
  // centred on their cell of the canvas. The nearer ones have the same mesh
  // turned the same way and look larger, so they hide the rest, and the
  // heap of a burst costs what its visible surface does, not its count.
  // (The page's tests draw them all, to compare.)
  #meshesThatMayShow(crowd, length) {
    const { tracks } = this.loaded;
    // Seen from farther than its square root, a debris of radius r is under MESH_MIN_PIXELS across.
    const farthest = (r) => ((2 * r * this.viewPixelScale) / MESH_MIN_PIXELS) ** 2;
    const farthestOfAll = crowd.radius === null ? 0 : farthest(crowd.radius);
    const shown = nearestPerCell({
      order: crowd.order, length, keys: this.distances, cellOf: this.cellOf,
      farthest: crowd.radius === null ? (i) => farthest(tracks[i].setup.size * 0.87) : () => farthestOfAll,
      layers: MESH_LAYERS, budget: MESH_BUDGET, slots: this.cellSlots, kept: this.candidates });
    return this.candidates.slice(0, shown);
  }

  // A kind of stream's particles at time t; returns how many debris emit
  // it then. Past PARTICLE_BUDGET, those of a share of them.
  #placeParticles(kind, t, shown, riderIndex) {
    const out = kind.scratch;
    out.length = 0;
    const { rate, lifetime } = kind.stream;
    const members = kind.members;
    const emits = (m) => t >= members.from[m] && t < members.until[m] && members.tracks[m] !== riderIndex;
    let emitting = 0;
    if (shown && lifetime > 0) {
      // A member stops no sooner than it starts.
      emitting = Math.max(countAtMost(members.fromSorted, t) - countAtMost(members.untilSorted, t), 0);
      for (let m = 0; riderIndex >= 0 && m < members.count; m++)
        if (members.tracks[m] === riderIndex && t >= members.from[m] && t < members.until[m]) emitting--;
    }
    const share = Math.min(1, PARTICLE_BUDGET / Math.max(emitting * rate * Math.min(lifetime, t + 1 / rate), 1));
    // The buckets that hold the share, and one more: a key just below the
    // share may be rounded into the next.
    const buckets = members.starts.length - 1;
    const end = share >= 1 ? members.count : members.starts[Math.min(Math.ceil(share * buckets) + 1, buckets)];
    let room = PARTICLE_CAPACITY;
    for (let m = 0; emitting > 0 && m < end && room > 0; m++) {
      const i = members.tracks[m];
      if (!inShare(i, share) || !emits(m)) continue;
      const from = out.length;
      room -= streamParticles(this.loaded.tracks[i], members.streams[m], t, out, room);
      if (share < 1) for (let p = from + 4; p < out.length; p += 5) out[p] /= share;
    }
    const n = out.length / 5;
    const attributes = kind.cloud.geometry.attributes;
    const position = attributes.position.array, size = attributes.size.array;
    const opacity = attributes.opacity.array;
    for (let p = 0; p < n; p++) {
      position[p * 3] = out[p * 5];
      position[p * 3 + 1] = out[p * 5 + 1];
      position[p * 3 + 2] = out[p * 5 + 2];
      size[p] = out[p * 5 + 3];
      opacity[p] = out[p * 5 + 4];
    }
    for (const attribute of [attributes.position, attributes.size, attributes.opacity]) {
      attribute.clearUpdateRanges();
      attribute.addUpdateRange(0, n * attribute.itemSize);
      attribute.needsUpdate = true;
    }
    kind.cloud.geometry.setDrawRange(0, n);
    kind.cloud.material.uniforms.scale.value = this.pixelScale ?? 1;
    kind.cloud.material.uniforms.maxSize.value = this.maxPointSize ?? 256;
    kind.drawn = n;
    return emitting;
  }

  // Draws when something changed since the last frame drawn: the scene,
  // then the particles into their target, behind the ground and vessels
  // in front of them, then their light over the scene.
  render(force) {
    if (!force && !this.cameraMoved) return false;
    this.cameraMoved = false;
    const renderer = this.renderer;
    renderer.info.reset();  // a frame is several passes: drawCalls() counts them all
    this.camera.layers.set(0);
    renderer.setRenderTarget(null);
    renderer.render(this.scene, this.camera);

    if (![...this.streamKinds.values()].some((kind) => kind.drawn > 0)) {
      this.#drawDots();
      return true;
    }
    const background = this.scene.background;
    this.scene.background = null;
    renderer.setRenderTarget(this.particleTarget);
    renderer.setClearColor(0x000000, 0);
    renderer.clear();
    this.scene.overrideMaterial = this.depthOnly;
    this.camera.layers.set(OCCLUDER_LAYER);
    renderer.render(this.scene, this.camera);
    this.scene.overrideMaterial = null;
    this.camera.layers.set(PARTICLE_LAYER);
    renderer.autoClear = false;
    renderer.render(this.scene, this.camera);
    this.scene.background = background;
    this.camera.layers.set(0);

    renderer.setRenderTarget(null);
    renderer.render(this.compositeScene, this.compositeCamera);
    renderer.autoClear = true;
    this.#drawDots();
    return true;
  }

  // Gives the GPU's memory back when another run takes the page.
  dispose() {
    this.renderer.dispose();
    this.renderer.forceContextLoss();
  }

  // What the last frame gave the GPU of the debris: for each instanced
  // draw, meshes or boxes, how many instances it drew.
  debrisDrawn() {
    return this.debrisDraws.map(({ draw, scaled }) => ({ kind: scaled ? 'box' : 'mesh', instances: draw.count }));
  }

  // Where a point of the scene lands on the canvas, in its pixels from the
  // top left; null behind the camera.
  canvasPoint([x, y, z]) {
    const v = new THREE.Vector3(x, y, z).project(this.camera);
    if (v.z > 1) return null;
    const { width, height } = this.renderer.domElement;
    return { x: Math.round((v.x + 1) / 2 * width), y: Math.round((1 - v.y) / 2 * height) };
  }

  // Of the debris live as last drawn, the one nearest to a point of the
  // canvas (its pixels from the top left), within `within` pixels: its
  // number, or -1.
  liveNear(x, y, within) {
    let best = -1, bestDistance = within;
    const at = this.positions;
    for (let k = 0; k < this.liveCount; k++) {
      const i = this.live[k];
      const point = this.canvasPoint([at[3 * i], at[3 * i + 1], at[3 * i + 2]]);
      if (!point) continue;
      const distance = Math.hypot(point.x - x, point.y - y);
      if (distance < bestDistance) { best = i; bestDistance = distance; }
    }
    return best;
  }

  particleCounts() {
    return [...this.streamKinds.values()].map((k) => ({
      number: k.number, lifetime: k.stream.lifetime, size: k.stream.size, drawn: k.drawn }));
  }

  drawCalls() {
    return this.renderer.info.render.calls;
  }
}
