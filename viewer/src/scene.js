// The 3D scene: flat ground with a metre grid, every debris drawn with its
// mesh (or a box of its size when the host could not read it), the user's
// vessels as markers, trajectories, kick arrows and the particle streams.
// Draws are shared by all debris: one instanced mesh per mesh group, one
// point cloud per kind of stream, one set of lines for all trajectories.
import * as THREE from 'three';
import { OrbitControls } from 'three/examples/jsm/controls/OrbitControls.js';
import { float32s, uint32s, isLive, stateAt } from './record.js';
import { streamParticles } from './streams.js';

const BACKGROUND = 0x10141a;
const PARTICLE_CAPACITY = 200000; // per kind of stream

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

export class Scene {
  constructor(canvas, loaded) {
    this.loaded = loaded;
    this.renderer = new THREE.WebGLRenderer({ canvas, antialias: false, preserveDrawingBuffer: true });
    this.renderer.setPixelRatio(window.devicePixelRatio || 1);
    this.scene = new THREE.Scene();
    this.scene.background = new THREE.Color(BACKGROUND);
    this.camera = new THREE.PerspectiveCamera(50, 1, 0.05, 1e7);
    this.controls = new OrbitControls(this.camera, canvas);
    this.cameraMoved = true;
    this.controls.addEventListener('change', () => { this.cameraMoved = true; });
    this.scene.add(new THREE.HemisphereLight(0xdde6ff, 0x3a3020, 1.2));
    const sun = new THREE.DirectionalLight(0xffffff, 1.6);
    sun.position.set(30, 60, 20);
    this.scene.add(sun);
    this.#frameTheScene();
    this.#addGround();
    this.#addDebris();
    this.#addVessels();
    this.#addTrajectoriesAndKicks();
    this.#addStreams();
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
    this.camera.position.set(this.centre.x + this.extent * 1.6, this.centre.y + this.extent * 1.0,
      this.centre.z + this.extent * 1.8);
    this.controls.target.copy(this.centre);
    this.controls.update();
  }

  #addGround() {
    // Cells of a power of ten metres, a hundred of them across.
    const cell = Math.pow(10, Math.floor(Math.log10(this.extent / 4)));
    const cells = 100, span = cell * cells;
    const grid = new THREE.GridHelper(span, cells, 0x4a5566, 0x2a323c);
    grid.position.set(this.centre.x, 0, this.centre.z);
    this.scene.add(grid);
    this.gridCell = cell;
    const ground = new THREE.Mesh(new THREE.PlaneGeometry(span, span),
      new THREE.MeshLambertMaterial({ color: 0x1c2229 }));
    ground.rotation.x = -Math.PI / 2;
    ground.position.set(this.centre.x, -0.01, this.centre.z);
    this.scene.add(ground);
  }

  // One instanced mesh per group of each mesh, and one of boxes for debris
  // whose mesh the host could not read.
  #addDebris() {
    const { record, tracks } = this.loaded;
    this.debrisDraws = [];
    record.meshes.forEach((mesh, meshIndex) => {
      const users = tracks.filter((t) => t.setup.meshes.includes(meshIndex));
      if (!mesh.read || users.length === 0) return;
      for (const group of mesh.groups) {
        const draw = new THREE.InstancedMesh(groupGeometry(group), groupMaterial(mesh, group), users.length);
        draw.frustumCulled = false;
        this.scene.add(draw);
        this.debrisDraws.push({ draw, users });
      }
    });
    const boxed = tracks.filter((t) =>
      t.setup.meshes.length === 0 || t.setup.meshes.some((m) => !record.meshes[m].read));
    if (boxed.length > 0) {
      const box = new THREE.InstancedMesh(new THREE.BoxGeometry(1, 1, 1),
        new THREE.MeshLambertMaterial({ color: 0xb08850 }), boxed.length);
      box.frustumCulled = false;
      this.scene.add(box);
      this.debrisDraws.push({ draw: box, users: boxed, scaled: true });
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
    this.scene.add(marker);
  }

  // Every trajectory in one set of line segments, and every kick as an
  // arrow from where the debris was created, as long as the module set it.
  #addTrajectoriesAndKicks() {
    const path = [], kicks = [];
    for (const track of this.loaded.tracks) {
      const v = track.values;
      for (let f = 1; f < track.times.length; f++) {
        const a = (f - 1) * track.stride, b = f * track.stride;
        path.push(v[a], v[a + 1], v[a + 2], v[b], v[b + 1], v[b + 2]);
      }
    }
    for (const event of this.loaded.record.events)
      if (event.event === 'created')
        for (const { direction } of event.thruster_directions) {
          const [x, y, z] = event.position;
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
        }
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
  }

  #addStreams() {
    this.streamKinds = new Map();
    for (const track of this.loaded.tracks)
      track.setup.streams.forEach((stream, index) => {
        const key = streamKind(stream);
        if (!this.streamKinds.has(key)) this.streamKinds.set(key, this.#makeCloud(stream, this.streamKinds.size));
        this.streamKinds.get(key).members.push({ track, index });
      });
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
    this.scene.add(cloud);
    return { cloud, stream, number, members: [], drawn: 0, scratch: [] };
  }

  resize(width, height) {
    this.renderer.setSize(width, height, false);
    this.camera.aspect = width / Math.max(height, 1);
    this.camera.updateProjectionMatrix();
    this.pixelScale = (height * this.renderer.getPixelRatio()) / (2 * Math.tan((this.camera.fov * Math.PI) / 360));
    // A sprite wider than half the view shows nothing more, and costs a
    // software renderer its whole frame.
    this.maxPointSize = Math.max(height * this.renderer.getPixelRatio() * 0.5, 8);
  }

  // Everything as it was at time t.
  update(t, selected, ride) {
    const matrix = new THREE.Matrix4();
    for (const { draw, users, scaled } of this.debrisDraws) {
      let n = 0;
      for (const track of users) {
        if (!isLive(track, t)) continue;
        const [x, y, z] = stateAt(track, t).position;
        matrix.makeTranslation(x, y, z);
        if (scaled) matrix.scale(new THREE.Vector3(track.setup.size, track.setup.size, track.setup.size));
        draw.setMatrixAt(n++, matrix);
      }
      draw.count = n;
      draw.instanceMatrix.needsUpdate = true;
    }
    for (const kind of this.streamKinds.values()) {
      const out = kind.scratch;
      out.length = 0;
      let room = PARTICLE_CAPACITY;
      for (const { track, index } of kind.members) {
        if (room === 0) break;
        room -= streamParticles(track, index, t, out, room);
      }
      const n = out.length / 5;
      const attributes = kind.cloud.geometry.attributes;
      const position = attributes.position.array, size = attributes.size.array;
      const opacity = attributes.opacity.array;
      for (let i = 0; i < n; i++) {
        position[i * 3] = out[i * 5];
        position[i * 3 + 1] = out[i * 5 + 1];
        position[i * 3 + 2] = out[i * 5 + 2];
        size[i] = out[i * 5 + 3];
        opacity[i] = out[i * 5 + 4];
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
    }
    const chosen = selected && isLive(selected, t) ? selected : null;
    this.selectedMarker.visible = chosen !== null;
    if (chosen) {
      const at = stateAt(chosen, t).position;
      this.selectedMarker.position.set(...at);
      this.selectedMarker.scale.setScalar(Math.max(chosen.setup.size * 0.6, 0.5));
    }
    // From the selected debris, at its camera offset, looking at the scene.
    this.controls.enabled = !(ride && chosen);
    if (ride && chosen) {
      const at = stateAt(chosen, t).position;
      const offset = chosen.setup.camera_offset;
      this.camera.position.set(at[0] + offset[0], at[1] + offset[1], at[2] + offset[2]);
      this.selectedMarker.visible = false;
      const look = this.centre.clone();
      if (look.distanceTo(this.camera.position) < 1) look.y -= 1;
      this.camera.lookAt(look);
    } else {
      this.controls.update();
    }
  }

  // Draws when something changed since the last frame drawn.
  render(force) {
    if (!force && !this.cameraMoved) return false;
    this.cameraMoved = false;
    this.renderer.render(this.scene, this.camera);
    return true;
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

  particleCounts() {
    return [...this.streamKinds.values()].map((k) => ({
      number: k.number, lifetime: k.stream.lifetime, size: k.stream.size, drawn: k.drawn }));
  }

  drawCalls() {
    return this.renderer.info.render.calls;
  }
}
