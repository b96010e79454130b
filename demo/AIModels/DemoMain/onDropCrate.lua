--------------------------------------------------------------------------------
--  Handler.......... : onDropCrate
--  Author........... : Vantile demo
--  Description...... : Drops a new crate from 12 m above the ground, 25 m
--                      ahead of the camera.
--------------------------------------------------------------------------------

function DemoMain.onDropCrate ( )
    local hScene = application.getCurrentUserScene ( )
    local hCrate = scene.createRuntimeObject ( hScene, "DemoCrate" )
    if ( not hCrate )
    then
        log.warning ( "Demo: could not make a crate" )
        return
    end
    local hCamera = application.getCurrentUserActiveCamera ( )
    local x, y, z = object.getTranslation ( hCamera, object.kGlobalSpace )
    local dx, dy, dz = object.getDirection ( hCamera, object.kGlobalSpace )
    local nGround = 0
    local tx, tz = x + 25 * dx, z + 25 * dz
    local h = scene.getTerrainHeight ( hScene, tx, tz )
    if ( h ) then nGround = h end
    object.setTranslation ( hCrate, tx, nGround + 12, tz, object.kGlobalSpace )
    table.add ( this.tCrates ( ), hCrate )
    table.add ( this.tFallSpeeds ( ), 0 )
    this.nDropped ( this.nDropped ( ) + 1 )
    log.message ( "Demo: dropped crate ", this.nDropped ( ) )
end
