--------------------------------------------------------------------------------
--  Handler.......... : onInit
--  Description...... : Enters the scene, loads the car world's level into the
--                      object "Level" and makes the object "Car" its car,
--                      which then settles on its wheels.
--------------------------------------------------------------------------------

function KessumCarMain.onInit ( )
    if ( not application.setCurrentUserScene ( "KessumCarScene" ) )
    then
        log.warning ( "KessumCar: could not enter the scene" )
        application.quit ( )
        return
    end
    local hScene = application.getCurrentUserScene ( )
    local hLevel = scene.getTaggedObject ( hScene, "Level" )
    local hCar = scene.getTaggedObject ( hScene, "Car" )
    local hEye = scene.getTaggedObject ( hScene, "Eye" )
    -- The car world places the car's object: the engine's own body goes.
    dynamics.destroyBody ( hCar )
    object.setScale ( hLevel, 1, 1, 1 )
    object.setScale ( hCar, 3, 1, 5 )
    object.lookAt ( hEye, 0, 0, 0, object.kGlobalSpace, 1 )

    vornak.loadScene ( "KessumLevel", hLevel )
    log.message ( "KessumCar: the level has ", vornak.getCheckpointCount ( ), " checkpoints" )
    vornak.createCar ( "KessumCar", hCar, nil )
    vornak.update ( 60, 1 )
    local x, y, z = object.getTranslation ( hCar, object.kGlobalSpace )
    this.nStartX ( x )
    this.nStartY ( y )
    this.nStartZ ( z )
    log.message ( string.format ( "KessumCar: the car rests at (%.2f, %.2f, %.2f)", x, y, z ) )
end
